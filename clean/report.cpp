/*
 * Builds a clean's report as lines and a one-line outcome. WriteReport lays out the selected
 * folders between rows of stars, the counts, a closing line by method, the Recycle Bin result, a
 * tally by mask, and two capped lists that ListWhatStayed fills row by row during the clean.
 * ReportText joins the lines; CleanOutcomeText gives the short summary.
 */
#include "clean/report.h"

#include <algorithm>

#include "clean/disposal_outcome.h"
#include "scan/status_text.h"

namespace tarnwell {

std::vector<std::string> WriteReport(const ReportInput& input, const Config& config) {
    static const std::string stars(21, '*');
    std::vector<std::string> lines;
    // Room for the folder paths and the lines that always follow; further lines make the vector
    // grow.
    lines.reserve(input.selectedPaths.size() + 8);
    lines.push_back("Report for folders: ");
    lines.push_back(stars);
    for (const auto& p : input.selectedPaths) lines.push_back(p);
    lines.push_back(stars);
    lines.push_back("Junk files processed total: " + std::to_string(input.processedCount));
    lines.push_back("Junk files size total: " + std::to_string(input.processedKB) + " KB");
    if (input.notProcessed > 0) lines.push_back("Junk files not processed: " + std::to_string(input.notProcessed));
    if (input.skipped > 0) lines.push_back("Junk files skipped: " + std::to_string(input.skipped));
    if (input.notReached > 0) lines.push_back("Junk files not reached (stopped): " + std::to_string(input.notReached));
    // "All " only when nothing failed, was skipped or was not reached: with 2 skipped the line
    // reads "Junk files moved to ..." without it. A method value outside the three cases adds no
    // line.
    const std::string all = input.notProcessed > 0 || input.skipped > 0 || input.notReached > 0 ? "" : "All ";
    switch (config.method) {
        case kDeletePermanently: lines.push_back(all + "Junk files permanently deleted"); break;
        case kMoveToRecycleBin: lines.push_back(all + "Junk files moved to Recycle Bin"); break;
        case kMoveToFolder: lines.push_back(all + "Junk files moved to " + config.folder); break;
        default: break;
    }
    if (config.recycle) {
        lines.push_back(input.trashLeft > 0
                            ? "Recycle Bin not fully emptied: " + std::to_string(input.trashLeft) + " items left"
                            : "Recycle Bin cleared: " + input.recycleBinText);
    }
    if (input.foldersNotSearched > 0)
        lines.push_back("Folders not searched: " + std::to_string(input.foldersNotSearched));
    if (input.keptByKeepList > 0)
        lines.push_back(KeptByKeepListText(input.keptByKeepList));
    std::vector<size_t> used;
    // The loop stops at the shorter of byMask and masks, so each tally has a mask name; masks with
    // no files are left out.
    for (size_t i = 0; i < input.byMask.size() && i < input.masks.size(); ++i)
        if (input.byMask[i].files > 0) used.push_back(i);
    // Largest byte total first; stable_sort keeps mask order among equal totals: bytes 5, 9, 5 at
    // masks 0, 1, 2 list as 1, 0, 2.
    std::stable_sort(used.begin(), used.end(),
                     [&](size_t a, size_t b) { return input.byMask[a].bytes > input.byMask[b].bytes; });
    if (!used.empty()) lines.push_back("By mask:");
    for (size_t i : used) {
        const MaskTally& t = input.byMask[i];
        lines.push_back("  " + input.masks[i] + ": " + std::to_string(t.files) + (t.files == 1 ? " file, " : " files, ") +
                        std::to_string(t.bytes / 1024) + " KB");
    }
    // Prints nothing for a count of 0. The files vector holds at most kReportListed entries while
    // count counts them all, so with 3 listed of 5 counted a last line tells of 2 more.
    auto list = [&](const char* title, const std::vector<std::string>& files, uint64_t count) {
        if (count == 0) return;
        lines.push_back(title);
        for (const std::string& f : files) lines.push_back("  " + f);
        if (count > files.size()) lines.push_back("  \xe2\x80\xa6 and " + std::to_string(count - files.size()) + " more");
    };
    list("Left alone:", input.leftAlone, input.leftAloneCount);
    list("Not disposed of:", input.notDisposed, input.notDisposedCount);
    return lines;
}

// Parts for zero counts are left out: 1 file with 2 skipped reads "Cleaned 1 file (size); 2 left
// alone".
std::string CleanOutcomeText(const CleanCounters& counters) {
    std::string text = "Cleaned " + std::to_string(counters.processedCount) +
                       (counters.processedCount == 1 ? " file (" : " files (") +
                       ShortSizeText(counters.processedBytes) + ")";
    if (counters.skipped > 0) text += "; " + std::to_string(counters.skipped) + " left alone";
    if (counters.notProcessed > 0) text += "; " + std::to_string(counters.notProcessed) + " failed";
    if (counters.notReached > 0) text += "; " + std::to_string(counters.notReached) + " not reached";
    return text;
}

void ListWhatStayed(const FoundFileEntry& row, ReportInput& input) {
    // Text stops being stored at kReportListed entries while the count keeps rising, which
    // WriteReport's list uses for its remainder line.
    auto add = [&](std::vector<std::string>& files, uint64_t& count, const std::string& reason) {
        if (files.size() < kReportListed) files.push_back(row.fullPath() + ": " + reason);
        ++count;
    };
    // A failure outranks a skip: a row with both goes only to notDisposed, and a row with neither
    // is not counted.
    if (row.failure != DisposalFailure::None)
        add(input.notDisposed, input.notDisposedCount, DisposalFailureText(row.failure, row.failureErrno));
    else if (row.skipped != SkipReason::None)
        add(input.leftAlone, input.leftAloneCount, SkipReasonText(row));
}

// Every line, the last too, ends with '\n'; no lines give an empty text.
std::string ReportText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    return text;
}

}  // namespace tarnwell
