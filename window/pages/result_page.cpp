#include "window/pages/result_page.h"

#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "window/message_box.h"
#include "window/controls/caption_panel.h"
#include "platform/atomic_file.h"
#include "platform/error.h"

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

    // In the caption bar's right end, clear of the caption.
    undo = panel2->AddBarButton("undo", QStringLiteral("Undo this clean"), 505 - 4, 100);
    undo->setToolTip(QStringLiteral("Put the files of this clean back where they were"));
    undo->setEnabled(false);
    saveReport = panel2->AddBarButton("saveReport", QStringLiteral("Save Report…"), undo->x() - 4, 92);
    saveReport->setToolTip(QStringLiteral("Write the report as it stands to a text file"));
    connect(saveReport, &QPushButton::clicked, this, [this] { saveReportClick(); });
    reportPath = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Report"), QStringLiteral("tarnwell-report.txt"),
                                            QStringLiteral("Text files (*.txt);;All files (*)"));
    };
}

void ResultPage::saveReportClick() {
    if (!reportPath) return;
    const QString chosen = reportPath(this);
    if (chosen.isEmpty()) return;
    const std::string path = QFile::encodeName(chosen).toStdString();
    tarnwell::ui::Guarded([&] {
        // The memo as it stands: the user may have added to it.
        if (!tarnwell::platform::WriteFileAtomically(path, Memo1->toPlainText().toUtf8().toStdString()))
            throw tarnwell::Error(tarnwell::Format("Unable to write to %s", path));
    });
}

void ResultPage::AppendToReport(const QString& text) {
    QTextCursor end(Memo1->document());
    end.movePosition(QTextCursor::End);
    // What the user typed last may have no line end of its own.
    if (!Memo1->document()->isEmpty() && !Memo1->toPlainText().endsWith(QLatin1Char('\n'))) end.insertText("\n");
    end.insertText(text);
}
