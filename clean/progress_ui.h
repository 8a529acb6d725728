#pragma once
// The small progress window of Clean Now!: made hidden at start, shown only
// while a clean runs.
#include <QDialog>

class QProgressBar;

class Tprogress : public QDialog {
public:
    explicit Tprogress(QWidget* parent = nullptr);
    QProgressBar* ProgressBar;
};
