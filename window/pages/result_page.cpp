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
    reportPanel = new CaptionPanel(QStringLiteral("Report"), this);
    reportPanel->setGeometry(8, 8, 505, 249);
    reportText = new QPlainTextEdit(reportPanel);
    reportText->setObjectName(QStringLiteral("reportText"));
    reportText->setGeometry(1, 23, 503, 225);
    reportText->setFrameShape(QFrame::NoFrame);
    reportText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    reportText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Many selected places push the counts below the fold: the bar shows there is more.
    reportText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // In the caption bar's right end, clear of the caption.
    undoButton = reportPanel->AddBarButton("undo", QStringLiteral("Undo this clean"), 505 - 4, 100);
    undoButton->setToolTip(QStringLiteral("Put the files of this clean back where they were"));
    undoButton->setEnabled(false);
    saveReportButton = reportPanel->AddBarButton("saveReport", QStringLiteral("Save Report…"), undoButton->x() - 4, 92);
    saveReportButton->setToolTip(QStringLiteral("Write the report as it stands to a text file"));
    connect(saveReportButton, &QPushButton::clicked, this, [this] { SaveReport(); });
    reportPath = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Report"), QStringLiteral("tarnwell-report.txt"),
                                            QStringLiteral("Text files (*.txt);;All files (*)"));
    };
}

void ResultPage::SaveReport() {
    if (!reportPath) return;
    const QString chosen = reportPath(this);
    if (chosen.isEmpty()) return;
    const std::string path = QFile::encodeName(chosen).toStdString();
    tarnwell::ui::Guarded([&] {
        // The memo as it stands: the user may have added to it.
        if (!tarnwell::platform::WriteFileAtomically(path, reportText->toPlainText().toUtf8().toStdString()))
            throw tarnwell::Error(tarnwell::Format("Unable to write to %s", path));
    });
}

void ResultPage::AppendToReport(const QString& text) {
    QTextCursor end(reportText->document());
    end.movePosition(QTextCursor::End);
    // What the user typed last may have no line end of its own.
    if (!reportText->document()->isEmpty() && !reportText->toPlainText().endsWith(QLatin1Char('\n'))) end.insertText("\n");
    end.insertText(text);
}
