/*
 * Keeps the catalogue of masks in an INI file and moves it between disk and a list of FilterEntry
 * rows. LoadFilterCatalogue finds the file and moves an older loose copy into place. It writes the
 * defaults when the file is missing, and sets aside a file that holds NUL bytes or is too large
 * before writing the defaults in its place. The FilterCatalogueFile it fills must be handed to
 * SaveFilterCatalogue: its writable flag decides whether saving writes anything, and its stored
 * bytes let saving replace only the filters section. Masks become keys through MaskToKey on save
 * and come back through KeyToMask on load.
 */
#include "settings/filter_catalogue.h"

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "formats/ini_file.h"
#include "platform/paths.h"
#include "platform/set_aside.h"
#include "formats/text.h"
#include "scan/mask_set.h"
#include "settings/program_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace tarnwell {

namespace {

constexpr const char* kSection = "filters";
// Far above any real catalogue, low enough that a stray huge file is refused quickly.
constexpr size_t kFileLimit = 16u << 20;

// Bytes below space and DEL are control bytes; bytes from 0x80 up are not, so masks in any 8-bit
// encoding stay plain.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Why the bytes are not a catalogue we can read, or "" when they are. Text in any
// byte encoding is a catalogue: masks are matched as bytes, like the names they find.
std::string Unreadable(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return "it holds binary data";
    return {};
}

// Returns a copy of the shared list, so a caller's vector can take it and grow on its own.
std::vector<FilterEntry> Defaults() { return DefaultFilters(); }

}  // namespace

const std::vector<FilterEntry>& DefaultFilters() {
    static const std::vector<FilterEntry> rows = {
        {"*.tmp", "Temporary files"},
        {"*.~*", "Temporary files"},
        {"*.$$$", "Temporary files"},
        {"*.temp", "Temporary Files"},
        {"*.___", "Temporary Files"},
        {"~*.*", "Temporary Files"},
        {"*.?~?", "Temporary files"},
        {"*.??~", "Temporary files"},
        {"*.?$?", "Temporary files"},
        {"*._detemp", "Temporary files"},
        {"*.^", "Temporary files"},
        {"*.---", "Temporary files"},
        {"*.sik", "Temporary files (potential)"},
        {"*.fic", "Temporary files (potential)"},
        {"system.1st", "Windows Temporary file"},
        {"ffastun.*", "File Indexer Temporary files"},
        {"*.chk", "ScanDisk Temporary files"},
        {"*.wbk", "MS Word Temporary Files"},
        {"*.$db", "dBase Temporary Files"},
        {"mscreate.dir", "Microsoft Temporary Installation Files"},
        {"0*.nch", "Outlook Express Temporary Files"},
        {"*.gid", "Help System Temporary Files"},
        {"*.fts", "Help System Temporary Files"},
        {"*.ftg", "Help System Temporary Files"},
        {"optlog.txt", "Installation temporary file"},
        {"twain???.mtx", "TWAIN temporary files"},
        {"iebak.dat", "IE Temporary file"},
        {"anti-vir.dat", "F-Prot Antivirus Temporary files"},
        {"*.spc", "WordPerfect Temporary files"},
        {"*.sdi", "Temporary content files"},
        {"chklist.*", "Microsoft Installation Log File"},
        {"scandisk.log", "ScanDisk Log File"},
        {"*.err", "Errors log files"},
        {"*log.txt", "Log files"},
        {"modemdet.txt", "Modem Diagnostic log file"},
        {"suhdlog.dat", "Windows Diagnostic log file"},
        {"*.bak", "Backup files"},
        {"*.cpy", "Backup files"},
        {"*.old", "BackUp Files"},
        {"*.syd", "BackUp files"},
        {"*.nav", "BackUp files"},
        {"*.prv", "BackUp files"},
        {"*.nu3", "Symantec BackUp Files"},
        {"*.ms", "Microsoft BackUp files"},
        {"file_id.diz", "Descriprion of ZIP archive"},
        {"pspbrwse.jbf", "Paint Shop Pro cache file"},
        {"*.fnd", "Find File Result"},
        {"*._dd", "Created by Scandisk"},
        {"*.dmp", "Dump files (potential junk files)"},
    };
    return rows;
}

const std::vector<FilterEntry>& LinuxJunkFilters() {
    static const std::vector<FilterEntry> rows = {
        {"*~", "Editor backup files"},
        {".#*", "Emacs lock files"},
        // Editors name their swap files after the file with a dot in front, and the
        // walk shows names beginning with a dot only to masks that begin with one.
        {"*.swp", "Vim swap files"},
        {"*.swo", "Vim swap files"},
        {".*.swp", "Vim swap files (hidden)"},
        {".*.swo", "Vim swap files (hidden)"},
        {".*.kate-swp", "Kate swap files (hidden)"},
        {"*.orig", "Merge leftovers"},
        {"*.rej", "Rejected patch hunks"},
        {".DS_Store", "macOS folder settings"},
        {"Thumbs.db", "Windows thumbnail cache"},
        {"desktop.ini", "Windows folder settings"},
        {"*.crdownload", "Interrupted Chrome downloads"},
        {"*.part", "Interrupted downloads"},
        {".~lock.*#", "LibreOffice lock files"},
    };
    return rows;
}

std::vector<FilterEntry> MissingFilters(const std::vector<FilterEntry>& catalogue,
                                        const std::vector<FilterEntry>& wanted) {
    // One set holds the catalogue's folded masks and then each wanted mask as it is taken, so
    // repeats within `wanted` drop too: with an empty catalogue and wanted "*.swp" then "*.SWP",
    // only "*.swp" is returned.
    std::unordered_set<std::string> present;
    for (const auto& row : catalogue) present.insert(FoldCase(row.mask));
    std::vector<FilterEntry> missing;
    for (const auto& row : wanted)
        if (present.insert(FoldCase(row.mask)).second) missing.push_back({row.mask, row.description, true});
    return missing;
}

std::string CatalogueFolderFor(const std::string& programFolder, const std::string& dataHome) {
    // Example: a writable "C:/Tools/" gives "C:/Tools"; an empty or unwritable program folder
    // falls through to the data home.
    if (!programFolder.empty() && platform::FolderWritableError(programFolder) == 0) return RemoveSlash(programFolder);
    return ProgramFolderIn(dataHome);
}

std::string MaskToKey(std::string_view mask) {
    // Example: " ~tmp" begins with a space, so it is not plain and becomes the key "%%20~tmp".
    bool plain = !mask.empty() && mask.find('=') == std::string_view::npos && mask.front() != '%' &&
                 mask.front() != '[' && mask.front() != ';' && mask.front() != ' ' && mask.back() != ' ';
    for (unsigned char c : mask) plain = plain && !IsControl(c);
    if (plain) return std::string(mask);
    // The leading '%' is enough to shield a '[' or ';' at the start, so those bytes are copied as
    // they are.
    std::string key = "%";
    for (unsigned char c : mask) {
        if (c == '%' || c == '=' || c == ' ' || IsControl(c)) {
            char buf[4];
            // Writes two uppercase hex digits; the four-byte buffer holds '%', both digits and the
            // closing NUL.
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            key += buf;
        } else {
            key.push_back(static_cast<char>(c));
        }
    }
    return key;
}

std::string KeyToMask(std::string_view key) {
    if (key.empty() || key.front() != '%') return std::string(key);
    auto hex = platform::HexDigitValue;
    std::string mask;
    for (size_t i = 1; i < key.size(); ++i) {
        if (key[i] != '%') {
            mask.push_back(key[i]);
            continue;
        }
        // A '%' with fewer than two characters after it, or with non-hex ones, cannot come from
        // MaskToKey, so the whole key is taken as the mask.
        if (i + 2 >= key.size() || hex(key[i + 1]) < 0 || hex(key[i + 2]) < 0) return std::string(key);
        // Example: "%a%3Db" gives 'a', byte 0x3D ('=') and 'b', so "a=b". MaskToKey turns that
        // back into "%a%3Db", so the mask is kept. "%a%3db" decodes the same way but fails that
        // check, because MaskToKey writes uppercase, so it stays literal. The key "%" alone
        // decodes to the empty mask.
        mask.push_back(static_cast<char>(hex(key[i + 1]) * 16 + hex(key[i + 2])));
        i += 2;
    }
    // Only what MaskToKey writes is decoded: a hand-written "%abc" is the mask "%abc".
    return MaskToKey(mask) == key ? mask : std::string(key);
}

// Every default mask is plain for MaskToKey, so rows go in as they stand; parsing what was there
// keeps the file's other sections through the write.
void WriteDefaultFilters(const std::string& path) {
    // Like the profile functions, this writes into what is already there.
    std::string existing;
    platform::ReadWholeFile(path, existing, kFileLimit);
    auto ini = platform::IniFile::Parse(existing);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : DefaultFilters()) rows.emplace_back(row.mask, row.description);
    ini.WriteAll(kSection, rows);
    if (!platform::WriteFileAtomically(path, ini.Serialize())) throw Error(Format("Unable to write to %s", NativePath(path)));
}

namespace {

// A catalogue an older version kept loose in the data folder: moved in when it
// reads as one (text with a [filters] section).
bool LooksLikeCatalogue(std::string_view start) {
    // Serves as MoveIntoPlace's test for an older file. Section names compare without case, so
    // "[Filters]" counts.
    if (start.size() > kFileLimit || !Unreadable(start).empty()) return false;
    for (const auto& section : platform::IniFile::Parse(start).Sections())
        if (platform::EqualNoCase(section, kSection)) return true;
    return false;
}

// LoadFilterCatalogue for the catalogue at `file.path`, in `folder`.
void LoadCatalogueAt(std::vector<FilterEntry>& filters, FilterCatalogueFile& file, const std::string& folder) {
    // notice refers to file.notice, so every branch below writes straight into the result.
    std::string& notice = file.notice;

    std::string bytes, why;
    bool missing = false;  // a dangling link counts as missing too
    // A failed read ends one of three ways. EFBIG is set aside like binary data. ENOENT or ENOTDIR
    // counts as missing and gets the defaults written. Any other error leaves writable false, so
    // the file is never overwritten.
    if (!platform::ReadWholeFile(file.path, bytes, kFileLimit)) {
        int err = errno;
        if (err == EFBIG) {
            why = "it is larger than 16 MiB";
        } else if (err != ENOENT && err != ENOTDIR) {
            // Not ours to replace: it may be fine and only out of reach for now.
            filters = Defaults();
            notice = NativePath(file.path) + " cannot be read (" + platform::ReadFailureText(err) +
                     "); the default filters are used and the file is left as it is";
            return;
        }
        missing = err != EFBIG;
    } else {
        why = Unreadable(bytes);
    }

    if (!why.empty()) {
        filters = Defaults();
        // An empty name means the move failed; returning here leaves writable false, so the close
        // does not overwrite the file that could not be kept.
        std::string bad = platform::SetAsideAsBad(file.path);
        if (bad.empty()) {
            notice = NativePath(file.path) + " cannot be parsed (" + why + ") and cannot be moved aside (" +
                     std::strerror(errno) + "); the default filters are used and the file is left as it is";
            return;
        }
        notice = NativePath(file.path) + " cannot be parsed (" + why + "); it was kept as " + NativePath(bad) +
                 " and the default filters are used";
    }

    // A set-aside file and a missing one both end with the defaults written at the path.
    if (!why.empty() || missing) {
        file.writable = true;  // the close writes the list even when the defaults could not be
        if (!platform::MakeFolders(folder)) {
            // filters is still empty for a missing file, while the set-aside path already loaded
            // the defaults, so the defaults are never added twice.
            if (filters.empty()) filters = Defaults();
            std::string text = Format("Unable to write to %s", NativePath(file.path));
            notice = notice.empty() ? text : notice + "\n" + text;
            return;
        }
        try {
            WriteDefaultFilters(file.path);
        } catch (const Error& e) {
            if (filters.empty()) filters = Defaults();
            notice = notice.empty() ? e.what() : notice + "\n" + e.what();
            return;
        }
        // Rereading takes the file as written. A missing file then goes on to the parse, so its
        // rows come from disk. After a set-aside the defaults are already in `filters`, and
        // parsing as well would list them twice.
        platform::ReadWholeFile(file.path, bytes, kFileLimit);
        if (!why.empty()) {
            file.original = bytes;
            return;
        }
    }

    auto ini = platform::IniFile::Parse(bytes);
    for (auto& [key, value] : ini.Entries(kSection))
        filters.push_back(FilterEntry{KeyToMask(key), std::move(value).value_or("Error"), true});
    // A file counts as writable only when it was read in full here or written here.
    file.original = std::move(bytes);
    file.writable = true;
}

}  // namespace

LoadedCatalogue LoadFilterCatalogue() {
    LoadedCatalogue loaded;
    FilterCatalogueFile& file = loaded.file;
    const std::string folder = LocalAppDataPath();
    if (folder.empty()) {
        // No HOME and no XDG_DATA_HOME (no APPDATA): there is nowhere to keep the list.
        loaded.filters = Defaults();
        file.notice = "The data folder cannot be determined (" + platform::MissingDataHomeReason() +
                      "); the default filters are used and changes to them are not kept";
        return loaded;
    }
    // MoveIntoPlace picks the path, moving an older loose filters.dat in when LooksLikeCatalogue
    // accepts its bytes; its notice comes before the load's own notice.
    FileHome home =
        MoveIntoPlace(OlderCataloguePath(), JoinPath(folder, "filters.dat"), kFileLimit + 1, LooksLikeCatalogue);
    file.path = home.path;
    LoadCatalogueAt(loaded.filters, file, file.path.substr(0, file.path.rfind('/')));
    if (!home.notice.empty()) file.notice = file.notice.empty() ? home.notice : home.notice + "\n" + file.notice;
    return loaded;
}

void SaveFilterCatalogue(FilterCatalogueFile& file, const std::vector<FilterEntry>& filters) {
    if (!file.writable) return;
    auto ini = platform::IniFile::Parse(file.original);
    // Erasing first makes rows removed from the list vanish from the file and makes the file's
    // order follow the list's; parsing `original` keeps the other sections.
    ini.EraseSection(kSection);
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(filters.size());
    // Each mask is encoded by MaskToKey, so one that holds '=' or begins with '[' survives the
    // line format and KeyToMask reads it back.
    for (const auto& row : filters) rows.emplace_back(MaskToKey(row.mask), row.description);
    ini.WriteAll(kSection, rows);
    std::string bytes = ini.Serialize();
    std::string folder = file.path.substr(0, file.path.rfind('/'));
    if (!platform::MakeFolders(folder) || !platform::WriteFileAtomically(file.path, bytes))
        throw Error(Format("Unable to write to %s", NativePath(file.path)));
    // original changes only after a successful write, so after a failed save the next save still
    // builds on the last bytes on disk.
    file.original = std::move(bytes);
}

}  // namespace tarnwell
