#include "app/result_page_ui.h"

#include <QPlainTextEdit>

#include "controls/caption_panel_ui.h"

ResultPage::ResultPage(QWidget* parent) : QWidget(parent) {
    panel2 = new CaptionPanel(QStringLiteral("Report"), this);
    panel2->setGeometry(8, 8, 505, 249);
    Memo1 = new QPlainTextEdit(panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(1, 23, 503, 225);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Many selected places push the counts below the fold: the bar shows there is more.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}
