#pragma once
// The small progress window of Clean Now!: made hidden at start, shown only
// while a clean runs. Above the bar, how far the clean is ("1,204 of 20,010" in
// the locale's figures); below it, Cancel.
//
// Its title has no buttons. Not every window manager honours a request for such
// a title: openbox keeps close, minimise and maximise on every window it frames,
// whatever the window asks. So the window asks for no frame at all and brings its
// own: the caption panel's bar as its title, which moves the window when dragged.
#include <QDialog>

#include <functional>

#include "window/pages/progress_display.h"

class CaptionPanel;
class QLabel;
class QProgressBar;
class QPushButton;

class ProgressWindow : public QDialog, public ProgressDisplay {
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    // ProgressDisplay: shown centred over the page, not modally.
    void Begin(QWidget* page, std::function<void()> stop) override;
    void Step(int32_t position, int32_t maximum) override;
    void End() override;

    /// \internal The window's parts, for tests only.
    CaptionPanel* title() const { return title_; }
    QWidget* client() const { return client_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* count() const { return count_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Cancel, Escape or a window-manager close asks the clean to stop after the
    // file in hand; the window stays until the clean it reports on has ended.
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CaptionPanel* title_;  // the whole window: the title bar and the frame
    QWidget* client_;      // the client area, 227 x 76, below the title bar
    QProgressBar* bar_;
    QLabel* count_;
    QPushButton* cancel_;  // off once asked: the clean is stopping
    std::function<void()> stop_;
};
