#pragma once
// The window's pictures, drawn at start-up: no image files to ship or lose.
#include <QIcon>
#include <QImage>
#include <QString>

namespace tarnwell::ui {

inline constexpr int kHeaderWidth = 522, kHeaderHeight = 57;
inline constexpr int kStripWidth = 522, kStripHeight = 26;
inline constexpr int kNavWidth = 80, kNavHeight = 36;
inline constexpr int kHelpSize = 30;
inline constexpr QColor kFormColour{127, 151, 178};

enum class ButtonLook { Rest, Hover, Pressed };

QImage HeaderPicture();       // 522 x 57: icon, name and version line on dark slate
QImage StatusStripPicture();  // 522 x 26: dark ground, two dotted separators
// 80 x 36, 24-bit: `word` in white at rest, orange when hovered or pressed.
QImage NavButtonPicture(const QString& word, ButtonLook look);
// 30 x 30, 24-bit, drawn over the part of the header it lies on (at 480, 13).
QImage HelpPicture(ButtonLook look);
// 32 x 32 icons of the three disposal methods: 0 delete, 1 Trash, 2 folder.
QImage MethodIcon(int method);
// The program's icon at `size` pixels (16, 32 and 48 are drawn for the window).
QImage ProgramIcon(int size);
QIcon ProgramIconSet();

}  // namespace tarnwell::ui
