#pragma once
// Texts cut by the cell they are shown in (a mask or a path in its column, a
// status text in its fixed cell) show whole in a tooltip.
#include <QString>
#include <QStyledItemDelegate>

class QLabel;

// For item views: a cell whose column cuts its text has the whole text as its
// tooltip, with the model's own tooltip for the cell (a reason, say) below it;
// the model's tooltip alone when it already holds the whole text.
class ClippedTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The tooltip of `index` laid out as `option` says; empty when there is none.
    QString toolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// Shows `text` in a label of fixed size, cut by `mode` when it does not fit. The
// tooltip then holds the whole text, above `note`; otherwise `note` alone.
void ShowInCell(QLabel* cell, const QString& text, Qt::TextElideMode mode = Qt::ElideRight,
                const QString& note = {});
