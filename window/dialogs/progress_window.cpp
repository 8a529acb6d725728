/*
 * Builds a frameless, non-modal progress dialog by hand: a CaptionPanel fills the whole window and
 * parents the client area, which holds the count label, the bar and Cancel at fixed pixel places.
 * Begin stores the stop callback, puts the bar in its busy state and centres the window over the
 * page's top-level window. Step sets range, value and count, and End drops the callback and hides.
 * Cancel and Esc both reach reject, which runs the callback and disables Cancel.
 */
#include "window/dialogs/progress_window.h"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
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
    // In the room above and below the bar, which keeps its place.
    count_ = new QLabel(client_);
    count_->setObjectName(QStringLiteral("count"));
    count_->setGeometry(16, 4, 193, 17);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), client_);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setGeometry(134, 48, 75, 23);
    cancel_->setAutoDefault(false);  // Enter is no answer here: only a press of Cancel or Esc stops
    cancel_->setToolTip(QStringLiteral("Stop after the file in hand (Esc)"));
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    // The panel's one-pixel border goes round the client area.
    setFixedSize(client_->width() + 2, CaptionPanel::kBarHeight + client_->height() + 1);
    title_->setGeometry(rect());
}

void ProgressWindow::mousePressEvent(QMouseEvent* event) {
    // Only a left press inside the caption bar's height starts the platform's window move.
    // windowHandle is null until the native window exists, and then the press goes to QDialog.
    if (event->button() == Qt::LeftButton && event->position().y() < CaptionPanel::kBarHeight && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ProgressWindow::Begin(QWidget* page, std::function<void()> stop) {
    stop_ = std::move(stop);
    bar_->setValue(0);
    // A maximum of 0 with a value of 0 makes QProgressBar show its busy, indeterminate look until
    // the first Step gives it a range.
    bar_->setMaximum(0);
    count_->clear();
    cancel_->setEnabled(true);
    // Frameless: its frame is its own rectangle, known before it is shown.
    if (page) move(page->window()->frameGeometry().center() - rect().center());
    show();
    raise();
}

void ProgressWindow::Step(int32_t position, int32_t maximum) {
    bar_->setMaximum(maximum);
    bar_->setValue(position);
    const QLocale locale;
    count_->setText(QStringLiteral("%1 of %2").arg(locale.toString(position), locale.toString(maximum)));
}

void ProgressWindow::End() {
    stop_ = nullptr;
    hide();
}

void ProgressWindow::reject() {
    // With no callback, as after End or before any Begin, a press does nothing at all.
    // QDialog::reject is never called, so Esc neither hides nor closes the window.
    if (!stop_) return;
    stop_();
    cancel_->setEnabled(false);
}
