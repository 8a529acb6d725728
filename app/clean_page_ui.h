#pragma once
// The Clean page: the disposal method, the junk folder and the options. Every
// change goes into `config` at once; the folder edit only shows config.folder.
#include <QString>
#include <QWidget>

#include <functional>

#include "settings/settings.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class CleanPage : public QWidget {
public:
    CleanPage(tarnwell::Config& config, QWidget* parent = nullptr);

    // Sets the controls from config; config itself is left as it was.
    void BindCleanOptions();

    void fdeleteClick();
    void frecycleClick();
    void ffolderClick();
    void skipfilesClick();
    void recycleClick();
    void fwintempfolderClick();
    void SpeedButton1Click();
    void clearClick() {}  // Clean Now!: the run's work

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
    tarnwell::Config& config_;
};
