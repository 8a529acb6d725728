#pragma once
// The Files page: the list of files found, with Check All, Clear All, Scan Now!
// and Stop. The walk runs on a worker thread; its rows and counters come to the
// window in batches (at most one per ~30 ms) through queued calls.
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "scan/scanner.h"

class CaptionPanel;
class FoundFilesModel;
class QPushButton;
class QTableView;
class Tmainform;

class FilesPage : public QWidget {
public:
    explicit FilesPage(QWidget* parent = nullptr);
    ~FilesPage() override;

    // The window whose run state, filters, status labels and wizard the walk uses.
    void Attach(Tmainform* form) { form_ = form; }

    // Empties the files list (a running walk is stopped first).
    void ClearFiles();

    void scanClick();
    void stopClick();
    void checkallfilesClick();
    void uncheckallfilesClick();

    // A walk is under way (from Scan Now! until its worker has ended).
    bool Scanning() const { return scanning_; }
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
    void ScanBatch(uint64_t generation, tarnwell::FoundFiles& rows, const tarnwell::ScanStatus& status);
    void ScanUnreachable(uint64_t generation, const tarnwell::UnreachablePlace& place);
    void ScanFinished(uint64_t generation, const tarnwell::ScanResult& result);
    void ShowCounters(uint32_t filesFound, uint64_t foundBytes);
    void SetWalking(bool walking);

    Tmainform* form_ = nullptr;
    std::thread worker_;
    std::atomic<bool> running_{false};
    uint64_t generation_ = 0;  // results of an earlier walk carry an older number
    bool scanning_ = false;
    std::vector<tarnwell::UnreachablePlace> unreachable_;
};
