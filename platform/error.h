#pragma once
// How the engine reports failure; one convention throughout.
//
// - A call that only acts returns why it failed as an errno value: `int`, 0 when
//   it was done (RemoveEntry, RenameNoReplace, OpenParts).
// - A call that gives something back (a handle, a status, a listing) returns it,
//   or a closed Handle / an empty optional / false / nullptr with the reason in
//   errno, read at once by the caller.
// - Several results, or a reason beside a result, come back as one struct with
//   named fields (DisposalResult, EmptyOutcome, FileFlagsRead, LoadedSettings),
//   not out-parameters.
// - A failure that ends what the user asked for throws Error with the text the
//   user reads; nothing the caller passed is left half-filled by it. A problem
//   that does not stop the work (a damaged store replaced by defaults) comes back
//   as a `notice` text beside the result, for the caller to show.
// Other platforms map their error codes onto the same errno values.
//
// Error is what reaches the top of a window handler: its text is shown to the user
// as it stands (the window adds the full stop).
#include <cerrno>
#include <stdexcept>
#include <string>

// Linux's values for the two codes the engine uses that Windows' C library lacks.
#ifndef ESTALE
#define ESTALE 116
#endif
#ifndef EDQUOT
#define EDQUOT 122
#endif

namespace tarnwell {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// printf-style "%s" substitution for the program's fixed message texts.
std::string Format(const std::string& pattern, const std::string& arg);

}  // namespace tarnwell
