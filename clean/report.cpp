#include "clean/report.h"

#include <algorithm>

#include "scan/status_text.h"

namespace tarnwell {

std::vector<std::string> WriteReport(const ReportInput& input, const Config& config) {
    static const std::string stars(21, '*');
    std::vector<std::string> lines;
    lines.reserve(input.selectedPaths.size() + 8);
    lines.push_back("Report for folders: ");
    lines.push_back(stars);
    for (const auto& p : input.selectedPaths) lines.push_back(p);
    lines.push_back(stars);
    lines.push_back("Junk files processed total: " + std::to_string(input.processedCount));
    lines.push_back("Junk files size total: " + std::to_string(input.processedKB) + " KB");
    if (input.notProcessed > 0) lines.push_back("Junk files not processed: " + std::to_string(input.notProcessed));
    if (input.skipped > 0) lines.push_back("Junk files skipped: " + std::to_string(input.skipped));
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
    for (size_t i = 0; i < input.byMask.size() && i < input.masks.size(); ++i)
        if (input.byMask[i].files > 0) used.push_back(i);
    std::stable_sort(used.begin(), used.end(),
                     [&](size_t a, size_t b) { return input.byMask[a].bytes > input.byMask[b].bytes; });
    if (!used.empty()) lines.push_back("By mask:");
    for (size_t i : used) {
        const MaskTally& t = input.byMask[i];
        lines.push_back("  " + input.masks[i] + ": " + std::to_string(t.files) + (t.files == 1 ? " file, " : " files, ") +
                        std::to_string(t.bytes / 1024) + " KB");
    }
    return lines;
}

std::string ReportText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    return text;
}

}  // namespace tarnwell
