#pragma once
// The Clean page: the disposal method, the junk folder and the options. Every
// change goes into `config` at once; the folder edit only shows config.folder.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/background_job_ui.h"
#include "clean/cleaner.h"
#include "settings/settings.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class FoundRows;
class Tmainform;

class CleanPage : public QWidget {
public:
    CleanPage(tarnwell::Config& config, QWidget* parent = nullptr);

    // The window whose files list, run state, progress window and wizard the clean uses.
    void Attach(Tmainform* form) { form_ = form; }

    // Sets the controls from config; config itself is left as it was.
    void BindCleanOptions();

    void fdeleteClick();
    void frecycleClick();
    void ffolderClick();
    void skipfilesClick();
    void recycleClick();
    void fwintempfolderClick();
    void SpeedButton1Click();
    // Clean Now!: the Trash emptied first when asked, then every ticked row
    // disposed of on a BackgroundJob while the progress window shows how far it got.
    void clearClick();

    // A clean is under way (from Clean Now! until its worker has ended).
    bool Cleaning() const { return clean_.Active(); }
    // Stops a running clean after the file in hand and waits for it.
    void StopAndWait();
    // Counts of the last finished Clean Now!.
    const tarnwell::CleanCounters& lastCounters() const { return last_; }

    // The folder picker; returns an empty string when cancelled. Replaceable in tests.
    std::function<QString(QWidget*)> selectdir;

    QLabel* Image3;
    QRadioButton* fdelete;
    QLabel* Label3;
    QLabel* Image4;
    QRadioButton* frecycle;
    QLabel* Label2;
    QLabel* Image5;
    QRadioButton* ffolder;
    QLabel* Label1;
    QLineEdit* folderpath;
    QToolButton* SpeedButton1;
    QFrame* Bevel1;
    QCheckBox* skipfiles;
    QCheckBox* recycle;
    QCheckBox* fwintempfolder;
    QPushButton* clear;

private:
    void SetCleaning(bool cleaning);
    void CleanProgress(int32_t position, int32_t maximum);
    void CleanFinished(FoundRows& rows, const tarnwell::CleanCounters& counters);

    tarnwell::Config& config_;
    Tmainform* form_ = nullptr;
    std::shared_ptr<FoundRows> lent_;  // the list's rows while the worker has them
    tarnwell::CleanCounters last_;
    BackgroundJob clean_{this};
};
