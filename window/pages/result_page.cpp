#include "window/pages/result_page.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <cstring>

#include "clean/report.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "window/controls/caption_panel.h"
#include "window/controls/clipped_text.h"
#include "window/file_dialogs.h"
#include "window/message_box.h"

using namespace tarnwell;

ResultPage::ResultPage(QWidget* parent) : QWidget(parent) {
    reportPanel_ = new CaptionPanel(QStringLiteral("Report"), this);
    reportPanel_->setGeometry(8, 8, 505, 249);
    reportText_ = new QPlainTextEdit(reportPanel_);
    reportText_->setObjectName(QStringLiteral("reportText"));
    reportText_->setGeometry(1, 23, 503, 225);
    reportText_->setFrameShape(QFrame::NoFrame);
    reportText_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // What the program wrote, and what Save Report… saves: read, selected and
    // copied, never typed into. Its menu offers no Undo beside Undo this clean.
    reportText_->setReadOnly(true);
    reportText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reportText_->setTabChangesFocus(true);  // else Tab would stop in the memo for good
    reportText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Many selected places push the counts below the fold: the bar shows there is more.
    reportText_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // In the caption bar's right end, clear of the caption.
    undoButton_ = reportPanel_->AddBarButton("undo", QStringLiteral("Undo this clean"), 505 - 4, 100);
    undoButton_->setToolTip(QStringLiteral("Put the files of this clean back where they were"));
    undoButton_->setEnabled(false);
    saveReportButton_ =
        reportPanel_->AddBarButton("saveReport", QStringLiteral("Save Report…"), undoButton_->x() - 4, 92);
    saveReportButton_->setToolTip(QStringLiteral("Write the report to a text file"));
    // The bar is where the eye is when Undo this clean has been pressed.
    const int outcomeLeft = 72;
    undoOutcome_ = new QLabel(reportPanel_);
    undoOutcome_->setObjectName(QStringLiteral("undoOutcome"));
    undoOutcome_->setGeometry(outcomeLeft, 0, saveReportButton_->x() - 6 - outcomeLeft, CaptionPanel::kBarHeight - 1);
    undoOutcome_->setStyleSheet(QStringLiteral("color: rgb(255, 200, 120); background: transparent;"));
    connect(saveReportButton_, &QPushButton::clicked, this, [this] { SaveReport(); });
    connect(undoButton_, &QPushButton::clicked, this, [this] { UndoClean(); });
    reportPath = [this](QWidget* parent) {
        return tarnwell::ui::AskSavePath(parent, QStringLiteral("Save Report"), QStringLiteral("tarnwell-report.txt"),
                                         QStringLiteral("Text files (*.txt);;All files (*)"), lastReportFolder_);
    };
}

void ResultPage::WriteReport() {
    if (!host_) return;
    const RunState& run = host_->Run();
    const CleanCounters& counters = host_->LastClean().counters();
    const ReportInput input = host_->LastClean().Report(run);
    const std::string text = ReportText(tarnwell::WriteReport(input, host_->Options()));
    reportText_->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));

    // A new clean since the last report: its files are the ones to put back, and
    // an earlier undo's answer is about another clean.
    const JournalInfo& journal = counters.journal;
    if (journal.started != undoClean_) {
        undoClean_ = journal.started;
        ShowInCell(undoOutcome_, {});
        // Each line is written before its move: a clean that moved nothing has
        // lines but nothing to put back.
        undoLeft_ = counters.processedCount > 0 ? journal.records : 0;
    }
    undoButton_->setEnabled(undoLeft_ > 0 && !Undoing());
    if (journal.err != 0)
        AppendToReport(QStringLiteral("This clean cannot be undone in full: its journal could not be written (") +
                       QString::fromLocal8Bit(std::strerror(journal.err)) + QStringLiteral(")\n"));
}

void ResultPage::UndoClean() {
    if (!host_ || Undoing() || undoLeft_ <= 0) return;
    undoButton_->setEnabled(false);
    host_->SetNavigationLocked(true);
    undo_.Start([this, clean = undoClean_](BackgroundJob::Channel& channel) -> BackgroundJob::Delivery {
        UndoOutcome outcome;
        try {
            outcome = UndoLastClean({.running = &channel.running(), .clean = clean});
        } catch (const std::exception& e) {
            outcome.problem = e.what();
            outcome.left = -1;  // unknown: the button stays for another try
        }
        return [this, outcome] { UndoFinished(outcome); };
    });
}

void ResultPage::UndoFinished(const UndoOutcome& outcome) {
    host_->SetNavigationLocked(false);
    if (outcome.otherClean)
        undoLeft_ = 0;
    else if (outcome.left >= 0)
        undoLeft_ = outcome.left;
    undoButton_->setEnabled(undoLeft_ > 0);
    const QString summary = QString::fromStdString(UndoOutcomeText(outcome));
    ShowInCell(undoOutcome_, summary);
    host_->ShowCleanOutcome(summary);
    std::string text;
    for (const auto& line : UndoAnswer(outcome)) text += line + '\n';
    for (const auto& n : outcome.notRestored) text += n.path + ": " + n.reason + '\n';
    AppendToReport(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // The lines just added, not the top of a long report.
    reportText_->moveCursor(QTextCursor::End);
    reportText_->ensureCursorVisible();
}

void ResultPage::SaveReport() {
    if (!reportPath) return;
    const QString chosen = reportPath(this);
    if (chosen.isEmpty()) return;
    const std::string path = QFile::encodeName(chosen).toStdString();
    tarnwell::ui::Guarded([&] {
        if (!platform::WriteFileAtomically(path, reportText_->toPlainText().toUtf8().toStdString()))
            throw Error(Format("Unable to write to %s", path));
    });
}

void ResultPage::AppendToReport(const QString& text) {
    QTextCursor end(reportText_->document());
    end.movePosition(QTextCursor::End);
    if (!reportText_->document()->isEmpty() && !reportText_->toPlainText().endsWith(QLatin1Char('\n')))
        end.insertText("\n");
    end.insertText(text);
}
