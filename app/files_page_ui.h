#pragma once
// The Files page: the list of files found, with Check All, Clear All, Scan Now!
// and Stop. The scan itself belongs to the run.
#include <QWidget>

class CaptionPanel;
class QPushButton;
class QStandardItemModel;
class QTreeView;

class FilesPage : public QWidget {
public:
    explicit FilesPage(QWidget* parent = nullptr);

    // Empties the files list.
    void ClearFiles();

    void scanClick() {}
    void stopClick() {}
    void checkallfilesClick() {}
    void uncheckallfilesClick() {}

    QTreeView* files;
    QStandardItemModel* filesModel;
    CaptionPanel* FECaptionPanel2;
    QPushButton* checkallfiles;
    QPushButton* uncheckallfiles;
    QPushButton* scan;
    QPushButton* stop;
};
