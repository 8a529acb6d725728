/*
 * Builds the text of a freedesktop trash: percent-encoded paths, the .trashinfo body, and the name
 * a file takes in files/, shortened so that name plus ".trashinfo" stays within 255 bytes.
 */
#include "clean/trash_info.h"

#include <string>

#include "formats/text.h"

namespace tarnwell {

namespace {

constexpr size_t kNameMax = 255;

}  // namespace

std::string EncodeTrashPath(std::string_view path) {
    return platform::PercentEncode(path, platform::PercentStyle::kUri);
}

std::string DecodeTrashPath(std::string_view text) { return platform::PercentDecode(text); }

std::string TrashInfoText(std::string_view encodedPath, std::time_t deleted) {
    struct tm local{};
#ifdef _WIN32
    localtime_s(&local, &deleted);
#else
    localtime_r(&deleted, &local);
#endif
    char date[32];
    // The date carries no time zone, so it reads as local time.
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=";
    text += encodedPath;
    text += "\nDeletionDate=";
    text += date;
    text += '\n';
    return text;
}

std::string TrashName(const std::string& name, uint64_t n) {
    std::string stem = name, ext;
    size_t dot = name.rfind('.');
    // A dot at the start (".bashrc") or an ending over 32 bytes gives no extension: the whole name
    // is the stem.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 32) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    std::string suffix;
    if (n >= 2) suffix.append(".").append(std::to_string(n));
    // For "report.txt" with n = 3: room = 255 − 10 − 2 − 4 = 239 bytes for "report".
    size_t room = kNameMax - kInfoSuffix.size() - suffix.size() - ext.size();
    if (stem.size() > room) {
        size_t cut = room;
        // Keep whole UTF-8 characters where the name is UTF-8.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem + suffix + ext;
}

}  // namespace tarnwell
