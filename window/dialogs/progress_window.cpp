#include "window/dialogs/progress_window.h"

#include <QMouseEvent>
#include <QProgressBar>
#include <QWindow>

#include "window/controls/caption_panel.h"

ProgressWindow::ProgressWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("progress"));
    setWindowTitle(QStringLiteral("Progress..."));
    setModal(false);
    title = new CaptionPanel(windowTitle(), this);
    client = new QWidget(title);
    client->setObjectName(QStringLiteral("client"));
    client->setGeometry(1, CaptionPanel::kBarHeight, 227, 76);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Button);
    bar = new QProgressBar(client);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setGeometry(16, 24, 193, 17);
    bar->setMinimum(0);
    bar->setTextVisible(false);
    // The panel's one-pixel border goes round the client area.
    setFixedSize(client->width() + 2, CaptionPanel::kBarHeight + client->height() + 1);
    title->setGeometry(rect());
}

void ProgressWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < CaptionPanel::kBarHeight && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ProgressWindow::ShowOver(QWidget* owner) {
    // Frameless: its frame is its own rectangle, known before it is shown.
    if (owner) move(owner->window()->frameGeometry().center() - rect().center());
    show();
    raise();
}
