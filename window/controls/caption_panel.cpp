/*
 * Paints a framed panel with a dark gradient caption bar and an orange rule beneath it, and
 * creates its push buttons as children of the panel at fixed positions in panel coordinates. The
 * panel fills its whole area in paintEvent.
 */
#include "window/controls/caption_panel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

CaptionPanel::CaptionPanel(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    // paintEvent fills every pixel of rect(), so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QPushButton* CaptionPanel::AddButton(const char* name, const QString& text, int y) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(22, y, 75, 25);
    return b;
}

QPushButton* CaptionPanel::AddBarButton(const char* name, const QString& text, int right, int width) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // Clear of the orange rule below the bar.
    b->setGeometry(right - width, 2, width, kBarHeight - 5);
    // White text and translucent fills keep the buttons readable on the dark bar; a disabled one
    // loses its fill and dims.
    b->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(255, 255, 255, 28); border: 1px solid rgba(255, 255, 255, 110);"
        " border-radius: 2px; padding: 0 4px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 60); }"
        "QPushButton:pressed { background: rgba(255, 160, 40, 120); }"
        "QPushButton:disabled { color: rgba(255, 255, 255, 90); border-color: rgba(255, 255, 255, 40);"
        " background: transparent; }"));
    return b;
}

void CaptionPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(226, 232, 239));
    QLinearGradient bar(0, 0, 0, kBarHeight);
    bar.setColorAt(0, QColor(62, 78, 98));
    bar.setColorAt(1, QColor(38, 50, 66));
    p.fillRect(QRect(0, 0, r.width(), kBarHeight), bar);
    // The rule takes the bar's last row (y 21); bar buttons, from y 2 and 17 high, end at y 18.
    p.fillRect(QRect(0, kBarHeight - 1, r.width(), 1), QColor(255, 160, 40));
    p.setPen(QColor(44, 56, 72));
    // Shrinking by one keeps the one-pixel frame inside the widget: a 200-wide panel gets lines at
    // x 0 and 199.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Ending the box above the rule centres the caption in the bar's upper 21 rows.
    p.drawText(QRect(8, 0, r.width() - 16, kBarHeight - 1), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}
