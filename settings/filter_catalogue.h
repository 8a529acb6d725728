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
// Masks for the junk that programs on a Linux desktop leave today (editor backups
// and swap files, merge and patch leftovers, other systems' folder files,
// interrupted downloads, office lock files), each with its description.
const std::vector<FilterEntry>& LinuxJunkFilters();
// The rows of `wanted` whose mask is not in `catalogue`, in the order of `wanted`,
// ticked. Masks are compared without regard to case, as they match: "*.SWP" in the
// catalogue already stands for "*.swp".
std::vector<FilterEntry> MissingFilters(const std::vector<FilterEntry>& catalogue,
                                        const std::vector<FilterEntry>& wanted);

// The folder filters.dat is kept in, without a trailing '/'. On Linux the user's
// data folder's Corvenhall/Tarnwell (XDG_DATA_HOME, else ~/.local/share); on
// Windows CatalogueFolderFor(the program's folder, %APPDATA%)
// (catalogue_home_<system>.cpp). Empty when no home folder is known;
// LoadFilterCatalogue then works on the defaults without a file. A missing folder
// is created by LoadFilterCatalogue.
std::string LocalAppDataPath();
// `programFolder` (its trailing '/' dropped) when this process can create files in
// it, else `dataHome`/Corvenhall/Tarnwell (empty when `dataHome` is).
std::string CatalogueFolderFor(const std::string& programFolder, const std::string& dataHome);
// Where an older version kept filters.dat, moved in on first use; empty where no
// older version kept one.
std::string OlderCataloguePath();

// Writes the default catalogue into the INI file at `path`.
// Throws Error("Unable to write to %s").
void WriteDefaultFilters(const std::string& path);

// The catalogue file as loaded: SaveFilterCatalogue writes through it.
struct FilterCatalogueFile {
    std::string path;       // full path of filters.dat
    bool writable = false;  // false when it was never loaded: Save then writes nothing
    std::string original;   // the file's bytes as loaded (other sections are kept on save)
    std::string notice;     // what the user must hear about the load; empty when all went well
};

// Masks that the line format cannot carry as they are (empty, holding '=', a control
// byte or '%' at its start, a space at either end, '[' or ';' first) are stored as '%'
// followed by the mask with '%', '=', spaces and control bytes written as %XX:
// "a=b" is stored as "%a%3Db", the empty mask as "%". Ordinary masks are stored as
// they are. KeyToMask decodes a key only when MaskToKey gives that very key back for
// the result, and takes any other key literally: a hand-written "%abc" is the mask "%abc".
std::string MaskToKey(std::string_view mask);
std::string KeyToMask(std::string_view key);

struct LoadedCatalogue {
    std::vector<FilterEntry> filters;
    FilterCatalogueFile file;
};
// The rows of filters.dat in LocalAppDataPath(), creating the file with
// the defaults first when it does not exist. Every row is ticked; a key whose value
// cannot be read gets the description "Error". Masks and descriptions are the file's
// bytes in whatever encoding it was written (a Latin-1 file from elsewhere is a
// catalogue like any other); binary data (NUL bytes) or a file over 16 MiB is not.
// Never throws for the file: a problem the user must hear about comes back in the
// `file.notice`, with the defaults loaded. When the data folder is unknown (no
// HOME), or filters.dat exists but cannot be read, or is unparsable and cannot be
// moved aside ("<name>.bad" otherwise), the result is not writable, so nothing is
// saved at close. When the default file cannot be created ("Unable to write to
// %s"), the close tries again.
LoadedCatalogue LoadFilterCatalogue();

// Erases section "filters" and writes every row in list order, atomically.
// Throws Error("Unable to write to %s").
void SaveFilterCatalogue(FilterCatalogueFile& file, const std::vector<FilterEntry>& filters);

}  // namespace tarnwell
