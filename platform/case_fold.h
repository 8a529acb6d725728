#pragma once
// Case folding beyond ASCII, for matching names without regard to case.
//
// case_fold_posix.cpp: the C.UTF-8 locale's upper case (without that locale only
// ASCII letters are folded); case_fold_win32.cpp: the system's own upper-case
// table, the one NTFS compares names with.
#include <cstdint>

namespace tarnwell::platform {

// The upper case of the code point `cp`, or `cp` itself when it has none.
uint32_t UpperCase(uint32_t cp);

// Whether the system's file names ignore letter case (Windows: "Keep.TMP" and
// "keep.tmp" name one file), so that paths are compared upper-cased.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
#endif

}  // namespace tarnwell::platform
