#pragma once
// The Files page: the list of files found, with Check All, Clear All, Scan Now!
// and Stop. The walk runs on a worker thread; its rows and counters come to the
// window in batches (at most one per ~30 ms) through queued calls.
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "app/background_job_ui.h"
#include "scan/scanner.h"

class CaptionPanel;
class FoundFilesModel;
class QPushButton;
class QTableView;
class Tmainform;

class FilesPage : public QWidget {
public:
    explicit FilesPage(QWidget* parent = nullptr);

    // The window whose run state, filters, status labels and wizard the walk uses.
    void Attach(Tmainform* form) { form_ = form; }

    // Empties the files list (a running walk is stopped first).
    void ClearFiles();

    void scanClick();
    void stopClick();
    void checkallfilesClick();
    void uncheckallfilesClick();

    // A walk is under way (from Scan Now! until its worker has ended).
    bool Scanning() const { return walk_.Active(); }
    // Stops a running walk and waits for its worker; what it still sent is dropped.
    void StopAndWait();

    QTableView* files;
    FoundFilesModel* filesModel;
    CaptionPanel* FECaptionPanel2;
    QPushButton* checkallfiles;
    QPushButton* uncheckallfiles;
    QPushButton* scan;
    QPushButton* stop;

private:
    void ScanBatch(tarnwell::FoundFiles& rows, const tarnwell::ScanStatus& status);
    void ScanUnreachable(const tarnwell::UnreachablePlace& place);
    void ScanFinished(const tarnwell::ScanResult& result);
    void ShowCounters(uint32_t filesFound, uint64_t foundBytes);
    void SetWalking(bool walking);

    Tmainform* form_ = nullptr;
    std::vector<tarnwell::UnreachablePlace> unreachable_;
    BackgroundJob walk_{this};
};
