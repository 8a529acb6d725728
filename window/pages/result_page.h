#pragma once
// The Result page: the report of the run in a memo the user reads, selects and
// copies but does not edit, and on the report's caption bar Save Report… and Undo
// this clean, which puts the files of the last clean back on a worker. The undo's
// answer shows in one line on the bar and in the status strip, and whole at the
// end of the report.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clean/cleaner.h"
#include "clean/report.h"
#include "clean/undo.h"
#include "settings/settings.h"
#include "window/background_job.h"
#include "wizard/clean_run.h"
#include "wizard/run_state.h"

class CaptionPanel;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// What the Result page needs from the window.
class ResultPageHost {
public:
    virtual ~ResultPageHost() = default;
    // The places, the counts and the Trash's size the report gives.
    virtual tarnwell::RunState& Run() = 0;
    // The cleaning options as the clean used them.
    virtual const tarnwell::Config& Options() const = 0;
    // The last finished Clean Now!: what it did and left, the report's input.
    virtual const tarnwell::CleanRun& LastClean() const = 0;
    // While the undo runs, Next and Back ignore presses.
    virtual void SetNavigationLocked(bool locked) = 0;
    // A line on what the undo did, in the status strip.
    virtual void ShowCleanOutcome(const QString& text) = 0;
};

class ResultPage : public QWidget {
public:
    explicit ResultPage(QWidget* parent = nullptr);

    // The report; Undo this clean does nothing before the page is attached.
    void Attach(ResultPageHost* host) { host_ = host; }

    // Writes the report of the run into the memo, replacing what was there, and
    // offers Undo this clean when the last clean left files to put back.
    void WriteReport();
    // Adds `text` at the end of the memo, on lines of its own.
    void AppendToReport(const QString& text);
    // Writes the report, as the program wrote it, to a file the user picks.
    void SaveReport();
    // Puts the files of the last clean back on a worker; the answer is shown on the
    // bar and in the status strip, and added to the report.
    void UndoClean();
    bool Undoing() const { return undo_.Active(); }
    // Stops an undo under way after the file in hand and waits for it; the files
    // not reached stay in the journal for a later undo.
    void StopAndWait() { undo_.Stop(); }

    // The file picker of Save Report…; returns an empty string when cancelled.
    // Replaceable in tests.
    std::function<QString(QWidget*)> reportPath;

    /// \internal The page's widgets, for tests only.
    CaptionPanel* reportPanel() const { return reportPanel_; }
    QPlainTextEdit* reportText() const { return reportText_; }
    QPushButton* undoButton() const { return undoButton_; }
    QPushButton* saveReportButton() const { return saveReportButton_; }
    QLabel* undoOutcome() const { return undoOutcome_; }

private:
    void UndoFinished(const tarnwell::UndoOutcome& outcome);

    CaptionPanel* reportPanel_;
    QPlainTextEdit* reportText_;
    QPushButton* undoButton_;  // off until a clean can be undone
    QPushButton* saveReportButton_;
    QLabel* undoOutcome_;  // the last undo's answer in one line, between the caption and the buttons
    QString lastReportFolder_;  // where Save Report… last wrote; home until then

    ResultPageHost* host_ = nullptr;
    // The clean Undo this clean works on (its journal's start) and how many of its
    // files may still go back.
    int64_t undoClean_ = 0;
    int32_t undoLeft_ = 0;
    BackgroundJob undo_{this};
};
