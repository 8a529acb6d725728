#include "window/dialogs/progress_window.h"

#include <QMouseEvent>
#include <QProgressBar>
#include <QWindow>

#include "window/controls/caption_panel.h"

ProgressWindow::ProgressWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("progress"));
    setWindowTitle(QStringLiteral("Progress..."));
    setModal(false);
    title_ = new CaptionPanel(windowTitle(), this);
    client_ = new QWidget(title_);
    client_->setObjectName(QStringLiteral("client"));
    client_->setGeometry(1, CaptionPanel::kBarHeight, 227, 76);
    client_->setAutoFillBackground(true);
    client_->setBackgroundRole(QPalette::Button);
    bar_ = new QProgressBar(client_);
    bar_->setObjectName(QStringLiteral("bar"));
    bar_->setGeometry(16, 24, 193, 17);
    bar_->setMinimum(0);
    bar_->setTextVisible(false);
    // The panel's one-pixel border goes round the client area.
    setFixedSize(client_->width() + 2, CaptionPanel::kBarHeight + client_->height() + 1);
    title_->setGeometry(rect());
}

void ProgressWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < CaptionPanel::kBarHeight && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ProgressWindow::Begin(QWidget* page, std::function<void()> stop) {
    stop_ = std::move(stop);
    bar_->setValue(0);
    bar_->setMaximum(0);
    // Frameless: its frame is its own rectangle, known before it is shown.
    if (page) move(page->window()->frameGeometry().center() - rect().center());
    show();
    raise();
}

void ProgressWindow::Step(int32_t position, int32_t maximum) {
    bar_->setMaximum(maximum);
    bar_->setValue(position);
}
