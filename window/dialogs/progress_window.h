#pragma once
// The small progress window of Clean Now!: made hidden at start, shown only
// while a clean runs.
//
// Its title has no buttons. Not every window manager honours a request for such
// a title: openbox keeps close, minimise and maximise on every window it frames,
// whatever the window asks. So the window asks for no frame at all and brings its
// own: the caption panel's bar as its title, which moves the window when dragged.
#include <QDialog>

class CaptionPanel;
class QProgressBar;

class ProgressWindow : public QDialog {
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    CaptionPanel* title;  // the whole window: the title bar and the frame
    QWidget* client;      // the client area, 227 x 76, below the title bar
    QProgressBar* bar;

    // Shows the window centred over `owner`, not modally.
    void ShowOver(QWidget* owner);

    // Escape or a window-manager close must not hide it while the clean it reports
    // on is still running.
    void reject() override {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
