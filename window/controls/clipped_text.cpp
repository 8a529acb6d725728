#include "window/controls/clipped_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QToolTip>

namespace {
QString Joined(const QString& whole, const QString& note) {
    if (whole.isEmpty()) return note;
    if (note.isEmpty()) return whole;
    return whole + QLatin1Char('\n') + note;
}
}  // namespace

QString ClippedTextDelegate::toolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The room the style leaves the text: its rectangle less a margin on each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).width() - 2 * margin;
    const bool cut = !opt.text.isEmpty() && opt.fontMetrics.horizontalAdvance(opt.text) > room;
    const QString note = index.data(Qt::ToolTipRole).toString();
    // A note that already holds the whole text (a full path holds its folder) says it once.
    return Joined(cut && !note.contains(opt.text) ? opt.text : QString(), note);
}

bool ClippedTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !view || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // An empty text hides a tooltip still up for another cell.
    QToolTip::showText(event->globalPos(), toolTip(option, index), view->viewport(), option.rect);
    return true;
}

void ShowInCell(QLabel* cell, const QString& text, Qt::TextElideMode mode, const QString& note) {
    const QString shown = cell->fontMetrics().elidedText(text, mode, cell->contentsRect().width());
    cell->setText(shown);
    cell->setToolTip(Joined(shown == text ? QString() : text, note));
}
