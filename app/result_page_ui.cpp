#include "app/result_page_ui.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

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

    // In the caption bar's right end, clear of the caption and the orange rule below.
    undo = new QPushButton(QStringLiteral("Undo this clean"), panel2);
    undo->setObjectName(QStringLiteral("undo"));
    undo->setGeometry(505 - 4 - 100, 2, 100, CaptionPanel::kBarHeight - 5);
    undo->setToolTip(QStringLiteral("Put the files of this clean back where they were"));
    undo->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(255, 255, 255, 28); border: 1px solid rgba(255, 255, 255, 110);"
        " border-radius: 2px; padding: 0 4px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 60); }"
        "QPushButton:pressed { background: rgba(255, 160, 40, 120); }"
        "QPushButton:disabled { color: rgba(255, 255, 255, 90); border-color: rgba(255, 255, 255, 40);"
        " background: transparent; }"));
    undo->setEnabled(false);
}

void ResultPage::AppendToReport(const QString& text) {
    QTextCursor end(Memo1->document());
    end.movePosition(QTextCursor::End);
    // What the user typed last may have no line end of its own.
    if (!Memo1->document()->isEmpty() && !Memo1->toPlainText().endsWith(QLatin1Char('\n'))) end.insertText("\n");
    end.insertText(text);
}
