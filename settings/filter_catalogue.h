#pragma once
// The catalogue of junk-file masks, kept in filters.dat (section "filters",
// one line per row: mask=description, CR LF line ends).
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

struct FilterEntry {
    std::string mask;         // the "Mask" column: a pattern with '*' and '?'
    std::string description;  // the "Description" column
    bool ticked = true;       // ticks are never stored; every row starts ticked
};

// The 49 rows written into a new filters.dat, in order.
const std::vector<FilterEntry>& DefaultFilters();

// The user's data folder (XDG_DATA_HOME, else ~/.local/share), without a trailing '/'.
// Empty when no home folder is known; LoadFilterCatalogue then works on the defaults
// without a file. A missing folder is created by LoadFilterCatalogue.
std::string LocalAppDataPath();

// Writes the default catalogue into the INI file at `path`.
// Throws Error("Unable to write to %s").
void WriteDefaultFilters(const std::string& path);

// The catalogue file as loaded: SaveFilterCatalogue writes through it.
struct FilterCatalogueFile {
    std::string path;       // full path of filters.dat
    bool writable = false;  // false when it was never loaded: Save then writes nothing
    std::string original;   // the file's bytes as loaded (other sections are kept on save)
};

// Masks that the line format cannot carry as they are (empty, holding '=', a control
// byte or '%' at its start, a space at either end, '[' or ';' first) are stored as '%'
// followed by the mask with '%', '=', spaces and control bytes written as %XX:
// "a=b" is stored as "%a%3Db", the empty mask as "%". Ordinary masks are stored as
// they are. KeyToMask decodes a key only when MaskToKey gives that very key back for
// the result, and takes any other key literally: a hand-written "%abc" is the mask "%abc".
std::string MaskToKey(std::string_view mask);
std::string KeyToMask(std::string_view key);

// Fills `filters` from filters.dat in LocalAppDataPath(), creating the file with
// the defaults first when it does not exist. Every row is ticked; a key whose value
// cannot be read gets the description "Error". Masks and descriptions are the file's
// bytes in whatever encoding it was written (a Latin-1 file from elsewhere is a
// catalogue like any other); binary data (NUL bytes) or a file over 16 MiB is not.
// Throws Error with a clear message when the file could not be read or parsed (it is
// then kept as filters.dat.bad and the defaults are loaded) or when it cannot be
// created ("Unable to write to %s"). A caller that catches it holds no bound file, so
// nothing is saved at close; the overload with `notice` keeps the file bound.
FilterCatalogueFile LoadFilterCatalogue(std::vector<FilterEntry>& filters);

// As above, but a problem the user must hear about goes into `notice` (empty when all
// went well) instead of being thrown, so the returned file stays bound for the save.
// When the data folder is unknown (no HOME), or filters.dat exists but cannot be
// read, or is unparsable and cannot be moved aside, the defaults are loaded and the
// file is not written at close. When the default file cannot be created, the defaults
// are loaded and the close tries again.
FilterCatalogueFile LoadFilterCatalogue(std::vector<FilterEntry>& filters, std::string& notice);

// Erases section "filters" and writes every row in list order, atomically.
// Throws Error("Unable to write to %s").
void SaveFilterCatalogue(FilterCatalogueFile& file, const std::vector<FilterEntry>& filters);

}  // namespace tarnwell
