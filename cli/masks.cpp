// tarnwell-cli masks: the catalogue of masks, read and changed as the Filters page does.
#include "cli/commands.h"
#include "cli/options.h"

#include <cstdio>

#include "platform/error.h"
#include "scan/found_export.h"
#include "settings/filter_catalogue.h"

namespace tarnwell::cli {

namespace {

const char kMasksHelp[] =
    "Usage: tarnwell-cli masks [list|add|remove|restore-defaults|add-linux] [OPTION]... [ARGUMENT]...\n\n"
    "NAME\n"
    "    tarnwell-cli masks - list or change the catalogue of masks\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli masks [list] [--format text|json]\n"
    "    tarnwell-cli masks add MASK DESCRIPTION\n"
    "    tarnwell-cli masks remove MASK\n"
    "    tarnwell-cli masks restore-defaults\n"
    "    tarnwell-cli masks add-linux\n\n"
    "DESCRIPTION\n"
    "    The catalogue is the list of masks of the window's Filters page, which\n"
    "    'preview' and 'clean' use when no --mask is given (filters.dat in\n"
    "    $XDG_DATA_HOME/Corvenhall/Tarnwell, created with the 49 default masks when missing).\n\n"
    "    list      Prints each mask and its description, separated by a tab, one\n"
    "              row a line in the catalogue's order (the default command).\n"
    "              Control characters are written as \\xHH. With --format json,\n"
    "              one object a line: {\"mask\":...,\"description\":...}.\n"
    "    add       Adds a row at the end, as typed (as Add filter does: a mask\n"
    "              already there is added again).\n"
    "    remove    Removes every row whose mask is exactly MASK.\n"
    "    restore-defaults\n"
    "              Adds back the default masks that are missing (compared without\n"
    "              regard to case), at the end.\n"
    "    add-linux Adds the masks for today's Linux junk that are missing (editor\n"
    "              backups and swap files, merge leftovers, interrupted downloads,\n"
    "              office lock files, ...), at the end.\n\n"
    "    A change is written at once, atomically: the old catalogue stays whole\n"
    "    until the new one is complete. The window keeps the catalogue it loaded\n"
    "    and writes it back when it closes, so a change made here while the window\n"
    "    is open is lost then: close the window first.\n\n"
    "OPTIONS\n"
    "    --format text|json\n"
    "                Output of 'list' (default text).\n"
    "    -h, --help  Show this text.\n\n"
    "EXIT STATUS\n"
    "    0  done\n"
    "    1  the catalogue could not be read or written, or 'remove' found no such\n"
    "       mask\n"
    "    2  the command line was wrong\n";

// Writes one line per row, in catalogue order. JSON goes through JsonString, while text goes
// through Printable so a control character in a mask or description cannot disturb the terminal or
// split the tab-separated row. Exit status 1 comes only from the final flush failing, because
// buffered fwrite errors surface there.
int List(const std::vector<FilterEntry>& filters, bool json) {
    for (const auto& f : filters) {
        const std::string line = json ? "{\"mask\":" + JsonString(f.mask) + ",\"description\":" +
                                            JsonString(f.description) + "}\n"
                                      : Printable(f.mask) + '\t' + Printable(f.description) + '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// Validates the whole command line before the catalogue is touched, so a usage error never loads
// or writes it; then loads, changes the rows in memory, and saves once.
int RunMasks(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    // With no operand the action is list, so "masks --format json" lists in JSON.
    std::string action = "list";
    std::vector<std::string> operands;
    bool json = false;
    try {
        parsed = ParseArgs(args, {{"--format", true}});
        if (parsed.help) {
            std::fputs(kMasksHelp, stdout);
            return 0;
        }
        operands = parsed.operands;
        if (!operands.empty()) {
            // The first operand names the action and is taken off; what remains are the action's
            // own operands.
            action = operands.front();
            operands.erase(operands.begin());
        }
        // Operand count each action needs: add 2, remove 1, the others 0. For example, "masks add
        // '*.tmp'" leaves one operand where 2 are needed and fails with the add message.
        const size_t wanted = action == "add" ? 2 : action == "remove" ? 1 : 0;
        if (action != "list" && action != "add" && action != "remove" && action != "restore-defaults" &&
            action != "add-linux")
            throw UsageError("unknown masks command '" + action + "'");
        if (operands.size() != wanted)
            throw UsageError(action == "add"      ? "masks add takes a MASK and its DESCRIPTION"
                             : action == "remove" ? "masks remove takes one MASK"
                                                  : "masks " + action + " takes no operand");
        // The last --format counts; it is rejected for any action other than list even when its
        // value is valid.
        if (parsed.Has("--format")) {
            const std::string format = parsed.Values("--format").back();
            if (format != "text" && format != "json") throw UsageError("--format takes text or json, not '" + format + "'");
            if (action != "list") throw UsageError("--format goes with masks list");
            json = format == "json";
        }
    } catch (const UsageError& e) {
        return ReportUsageError("masks", e.what());
    }

    LoadedCatalogue loaded = LoadFilterCatalogue();
    std::vector<FilterEntry>& filters = loaded.filters;
    FilterCatalogueFile& file = loaded.file;
    // A load notice is told but does not stop the command: list still prints whatever rows were
    // loaded.
    if (!file.notice.empty()) Complain(file.notice);
    if (action == "list") return List(filters, json);
    // A change is refused when the loader marked the file as not writable, so nothing is saved
    // over it.
    if (!file.writable) {
        Complain("the catalogue cannot be changed: it could not be loaded");
        return 1;
    }

    if (action == "add") {
        // Appended as typed; a mask already present is not checked for, so it appears twice.
        filters.push_back({operands[0], operands[1], true});
    } else if (action == "remove") {
        const size_t before = filters.size();
        // Exact, case-sensitive comparison, removing every matching row; an unchanged size means
        // no row matched, which is exit status 1 with nothing saved.
        std::erase_if(filters, [&](const FilterEntry& f) { return f.mask == operands[0]; });
        if (filters.size() == before) {
            Complain("no mask '" + operands[0] + "' in the catalogue");
            return 1;
        }
    } else {
        // restore-defaults and add-linux differ only in the reference list; the rows
        // MissingFilters returns are appended in the order it gives them.
        const auto& wanted = action == "add-linux" ? LinuxJunkFilters() : DefaultFilters();
        for (auto& row : MissingFilters(filters, wanted)) filters.push_back(std::move(row));
    }
    try {
        // The save reports failure by throwing Error, which becomes exit status 1.
        SaveFilterCatalogue(file, filters);
    } catch (const Error& e) {
        Complain(e.what());
        return 1;
    }
    return 0;
}

}  // namespace tarnwell::cli
