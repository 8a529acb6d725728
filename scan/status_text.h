#pragma once
// The status texts of a walk: how many files were found and their size.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell {

// "Files found: 3".
std::string FilesFoundText(uint32_t filesFound);
// "Kept by the keep list: 2": what the keep list left out of a walk.
std::string KeptByKeepListText(uint32_t kept);
// "Files size: 1,500.00Kb": bytes / 1024 with two decimals, rounded to twelve
// significant digits, grouped by three with `groupSeparator` (may be empty);
// beyond twelve whole digits in scientific notation ("1.5E15").
std::string FilesSizeText(uint64_t foundBytes, std::string_view groupSeparator, std::string_view decimalPoint);
std::string FormatKiloBytes(uint64_t bytes, std::string_view groupSeparator, std::string_view decimalPoint);

// A count grouped by threes with commas: "1,204".
std::string GroupedCount(uint64_t n);
// A size as people read it, in units of 1,024: "900 bytes", "292 KB" (whole KB),
// "38.2 MB", "1.5 GB" (one decimal); what does not make a whole unit or tenth is
// dropped, as in the window's other sizes.
std::string ShortSizeText(uint64_t bytes);
// "1,204 files, 38.2 MB" ("1 file, 12 bytes").
std::string FilesAndSizeText(uint64_t files, uint64_t bytes);

// The separators of the C library's current LC_NUMERIC locale (see setlocale).
struct NumberSeparators {
    std::string group;
    std::string decimal = ".";
};
NumberSeparators CurrentNumberSeparators();

}  // namespace tarnwell
