#pragma once
// The small progress window of Clean Now!: made hidden at start, shown only
// while a clean runs.
#include <QDialog>

class QProgressBar;

class Tprogress : public QDialog {
public:
    explicit Tprogress(QWidget* parent = nullptr);
    QProgressBar* ProgressBar;

    // Shows the window centred over `owner`, not modally.
    void ShowOver(QWidget* owner);

    // It has no close box; Escape or a window-manager close must not hide it
    // while the clean it reports on is still running.
    void reject() override {}
};
