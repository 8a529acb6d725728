// tarnwell-cli undo: the last clean's files put back.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/telling.h"

#include <cerrno>
#include <cstdio>

#include "clean/undo.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "settings/settings.h"

namespace tarnwell::cli {

namespace {

// Printed unchanged for -h/--help, before the operand check and TellingFrom run.
const char kUndoHelp[] =
    "Usage: tarnwell-cli undo [OPTION]...\n\n"
    "NAME\n"
    "    tarnwell-cli undo - put back the files of the last clean\n\n"
    "SYNOPSIS\n"
    "    tarnwell-cli undo [--yes] [--quiet|--verbose] [--format text|json]\n\n"
    "DESCRIPTION\n"
    "    Moves every file that the last clean (in the window or with 'clean') sent\n"
    "    to the Trash or into the junk folder back to the path it had, with its\n"
    "    contents, mode and times. Each clean keeps a journal of what it moved, file\n"
    "    by file, also when it is cut short; the next clean replaces it. Files\n"
    "    deleted permanently cannot be put back.\n"
    "    A file goes back only into the very folder it came from, reached again from\n"
    "    the place that was cleaned one step at a time without following a link.\n"
    "    Nothing is ever overwritten: a file whose name is taken meanwhile, or whose\n"
    "    folder is gone or was replaced, stays where it is and can be put back by a\n"
    "    later undo. A file that is no longer where the journal says (the Trash was\n"
    "    emptied, or it was taken out another way) is reported and not looked for\n"
    "    elsewhere. The .trashinfo of each file taken out of the Trash goes with it.\n"
    "    A copy that a killed clean left in the junk folder beside its original (the\n"
    "    same bytes) is removed; so is a file in the junk folder that a killed undo\n"
    "    had already copied back (the same bytes, size and modification time at its\n"
    "    path): it counts as already back.\n"
    "    Prints 'Restored: N'; 'Already back: K' when some files were at their path\n"
    "    already (taken out another way, or never moved by a clean that was cut\n"
    "    short); and 'Not restored: M' when\n"
    "    some could not be put back, each with its reason on stderr.\n\n"
    "    On a terminal the count, size and place are shown and confirmation is asked\n"
    "    for once. Without a terminal nothing is done unless --yes is given.\n\n"
    "OUTPUT\n"
    "    With --verbose each file put back is printed as it goes: 'restored: PATH'.\n"
    "    With --quiet only errors are printed. With --format json stdout holds JSON\n"
    "    objects, one a line: with --verbose one per file, {\"path\":...,\"action\":\n"
    "    \"restored\"} or {\"path\":...,\"action\":\"not restored\",\"reason\":...}; then\n"
    "    one summary object: {\"command\":\"undo\", \"restored\", \"already_back\",\n"
    "    \"not_restored\", \"left\" (files the journal still holds), \"nothing\" (why\n"
    "    there was nothing to put back, or null), \"problem\" (or null),\n"
    "    \"interrupted\"}. Paths are written as 'preview --format json' writes them.\n\n"
    "OPTIONS\n"
    "    -y, --yes          Do not ask for confirmation.\n"
    "    -q, --quiet        Print only errors.\n"
    "    -v, --verbose      Print each file as it is put back.\n"
    "    --format text|json Prose (the default) or JSON lines; see OUTPUT.\n"
    "    -h, --help         Show this text.\n\n"
    "FILES\n"
    "    $XDG_STATE_HOME/Corvenhall/Tarnwell/last-clean.journal\n"
    "    (default ~/.local/state/Corvenhall/Tarnwell/last-clean.journal)\n\n"
    "EXIT STATUS\n"
    "    0  every file was put back, or there was nothing to put back\n"
    "    1  some files could not be put back, the last clean deleted its files, the\n"
    "       journal could not be read, is not the user's alone (owned by another\n"
    "       user, writable by others, or reached through a symbolic link: then\n"
    "       nothing of it is read), is of another version or has damaged lines\n"
    "       (each named by its number; never acted on: a line that would take a\n"
    "       file out of anything but the user's Trash or the clean's junk folder\n"
    "       is one), or the question was answered no\n"
    "    2  the command line was wrong, or --yes is missing without a terminal\n"
    "    130  interrupted (Ctrl-C): the file in hand is finished, the rest stay recorded\n"
    "    143  the same, stopped by a TERM signal\n";

}  // namespace

// Returns the exit status of the undo command. It parses the options, checks that it may proceed
// and reads and vets the journal. It stops early when there is nothing to undo, asks once for
// confirmation, then restores under an interrupt guard and reports each file and a summary.
int RunUndo(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    Telling telling;
    try {
        parsed = ParseArgs(args, {kYesOption, kQuietOption, kVerboseOption, kFormatOption});
        if (parsed.help) {
            std::fputs(kUndoHelp, stdout);
            return 0;
        }
        // Operands are refused inside the try, so they and TellingFrom's conflicts reach
        // ReportUsageError like any parsing error.
        if (!parsed.operands.empty()) throw UsageError("undo takes no operand");
        telling = TellingFrom(parsed);
    } catch (const UsageError& e) {
        return ReportUsageError("undo", e.what());
    }
    // A non-zero status from CanGoAhead ends the command before the journal is even read.
    if (int status = CanGoAhead(parsed, "undo")) return status;
    // Builds the final JSON summary for both the nothing-to-undo path and a real undo. Empty
    // nothing or problem strings become JSON null through Raw, so a reader can tell absence from
    // text.
    auto summary = [&](const UndoOutcome& outcome, bool interrupted) {
        JsonObject object;
        object.Text("command", "undo")
            .Number("restored", outcome.restored)
            .Number("already_back", outcome.alreadyBack)
            .Number("not_restored", static_cast<int64_t>(outcome.notRestored.size()))
            .Number("left", outcome.left);
        if (outcome.nothing.empty()) object.Raw("nothing", "null");
        else object.Text("nothing", outcome.nothing);
        if (outcome.problem.empty()) object.Raw("problem", "null");
        else object.Text("problem", outcome.problem);
        telling.Write(object.Flag("interrupted", interrupted));
    };
    Journal journal;
    // errno is read straight after the failing ReadJournal, before any other call can overwrite
    // it.
    if (!ReadJournal(journal)) {
        Complain("the journal of the last clean cannot be read: " + platform::ReadFailureText(errno));
        return 1;
    }
    // Any unknown content refuses the whole journal before a single file is touched.
    if (!journal.unknown.empty()) {
        Complain("the journal of the last clean is not used: " + Printable(journal.unknown));
        return 1;
    }
    // A non-empty reason means nothing is put back and no confirmation is asked. The status is 1
    // when the journal records a permanent delete or has damaged lines, otherwise 0.
    if (std::string nothing = NothingToUndoText(journal); !nothing.empty()) {
        const std::string damaged = DamagedJournalText(journal);
        if (telling.json) {
            UndoOutcome none;
            none.nothing = nothing;
            none.problem = damaged;
            summary(none, false);
        } else {
            telling.Say(nothing + ".");
            if (!damaged.empty()) telling.Say(damaged);
        }
        // A failed flush of stdout turns the result into 1, so a lost report never passes for
        // success.
        if (std::fflush(stdout) != 0) return 1;
        return journal.method == kDeletePermanently || !damaged.empty() ? 1 : 0;
    }
    // The question is passed as a callable, so UndoSummary is built inside Confirm rather than up
    // front. A non-zero result from Confirm becomes the exit status.
    if (int rc = Confirm(parsed, "undo", [&] { return Printable(UndoSummary(journal)) + ". Go ahead?"; })) return rc;

    UndoOutcome outcome;
    {
        // The block limits StopOnInterrupt's lifetime to the undo itself. UndoLastClean sees
        // gRunning through options.running, so a signal can stop it.
        StopOnInterrupt stop;
        UndoOptions options{.running = &gRunning, .clean = journal.started};
        // The restored callback is set only with --verbose. It writes one JSON object or one prose
        // line for each file put back.
        if (telling.verbose)
            options.restored = [&](const Placement& record) {
                if (telling.json) telling.Write(JsonObject().Text("path", NativePath(record.from)).Text("action", "restored"));
                else telling.Say("restored: " + NativePath(record.from));
            };
        outcome = UndoLastClean(options);
    }
    // gRunning is read after the guard is gone; false means a signal arrived during the undo.
    const bool interrupted = !gRunning;
    if (interrupted) Complain("interrupted; the files not reached are still recorded for a later undo");
    // Each failure is always named on stderr, even with --quiet or JSON; its JSON object on stdout
    // appears only with --verbose as well.
    for (const auto& n : outcome.notRestored) {
        Complain("not restored: " + PrintablePath(n.path) + ": " + n.reason);
        if (telling.verbose && telling.json)
            telling.Write(JsonObject().Text("path", NativePath(n.path)).Text("action", "not restored").Text("reason", n.reason));
    }
    // JSON mode writes only the summary object here. Prose mode prints UndoAnswer's lines through
    // Say, which --quiet silences.
    if (telling.json) summary(outcome, interrupted);
    else
        for (const auto& line : UndoAnswer(outcome)) telling.Say(line);
    if (std::fflush(stdout) != 0) return 1;
    // An interrupt outranks every other outcome for the exit status, and comes after the report is
    // flushed.
    if (interrupted) return InterruptedStatus();
    // Otherwise the status is 1 when otherClean is set, any file was not restored or a problem was
    // recorded, and 0 only when none of these holds.
    return outcome.otherClean || !outcome.notRestored.empty() || !outcome.problem.empty() ? 1 : 0;
}

}  // namespace tarnwell::cli
