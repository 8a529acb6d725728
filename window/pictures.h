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

// The device pixel ratio the pictures are drawn for: the highest of the screens,
// so that each picture stays sharp on every one of them.
qreal PictureRatio();

// Sizes are in the window's pixels; each picture has `ratio` times as many device
// pixels and says so by its devicePixelRatio().
QImage HeaderPicture(qreal ratio = PictureRatio());       // 522 x 57: icon, name and version line on dark slate
QImage StatusStripPicture(qreal ratio = PictureRatio());  // 522 x 26: dark ground, two dotted separators
// 80 x 36, 24-bit: `word` in white at rest, orange when hovered or pressed.
QImage NavButtonPicture(const QString& word, ButtonLook look, qreal ratio = PictureRatio());
// 30 x 30, 24-bit, drawn over the part of the header it lies on (at 480, 13).
QImage HelpPicture(ButtonLook look, qreal ratio = PictureRatio());
// 32 x 32 icons of the three disposal methods: 0 delete, 1 Trash, 2 folder.
QImage MethodIcon(int method, qreal ratio = PictureRatio());
// A padlock of `size` pixels: a row the skip rule left alone.
QImage LockPicture(int size, qreal ratio = PictureRatio());
// The program's icon at `size` device pixels (16 to 96 are drawn for the window).
QImage ProgramIcon(int size);
QIcon ProgramIconSet();

}  // namespace tarnwell::ui
