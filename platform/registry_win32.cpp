/*
 * Wraps keys under HKEY_CURRENT_USER through the Win32 registry calls, turning their error codes
 * into errnos and value types into RegRead answers. A RegistryKey owns one HKEY: it can be moved
 * but not copied, and it is closed when its owner goes. RedirectUserHive keeps, in one static
 * shared by every call, which subkey HKEY_CURRENT_USER stands for, and each call first undoes the
 * one before it.
 */
#include "platform/registry.h"

#include <cerrno>
#include <utility>

#include "platform/win32.h"

namespace tarnwell::platform {

using win32::ErrnoOf;
using win32::Wide;

namespace {
HKEY Key(void* key) { return static_cast<HKEY>(key); }
}  // namespace

RegistryKey RegistryKey::OpenUserKey(const std::string& path, bool write) {
    RegistryKey opened;
    HKEY key = nullptr;
    // Even a reading open creates the key when it is missing, so a first read can leave an empty
    // key behind.
    const LONG err = RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     write ? KEY_WRITE : KEY_READ, nullptr, &key, nullptr);
    if (err != ERROR_SUCCESS) {
        errno = ErrnoOf(static_cast<DWORD>(err));
        return opened;
    }
    opened.key_ = key;
    return opened;
}

RegistryKey::~RegistryKey() {
    if (key_) RegCloseKey(Key(key_));
}

// The source is left null, so its destructor does not close the same HKEY a second time.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        // The self-move guard keeps a key from being closed while it is still held.
        if (key_) RegCloseKey(Key(key_));
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

RegRead RegistryKey::ReadString(std::string_view name, std::string& out) const {
    const std::wstring wideName = Wide(name);
    DWORD type = 0, size = 0;
    // This query has no buffer and learns only the type and byte size; any failure, a missing
    // value included, reads as kMissing.
    if (RegQueryValueExW(Key(key_), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return RegRead::kMissing;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return RegRead::kWrongType;
    std::wstring data;
    // The value may grow between the two reads: ask again with the new size.
    for (LONG err = ERROR_MORE_DATA; err == ERROR_MORE_DATA;) {
        // One wchar more than the reported size, for a NUL the data may lack; 10 bytes gives 6
        // wchars, so 12 bytes are offered.
        data.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        err = RegQueryValueExW(Key(key_), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                               &size);
        if (err != ERROR_SUCCESS && err != ERROR_MORE_DATA) return RegRead::kMissing;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return RegRead::kWrongType;
    }
    data.resize(size / sizeof(wchar_t));
    // Stored with or without its terminating NUL; the text ends at the first one.
    if (const size_t nul = data.find(L'\0'); nul != std::wstring::npos) data.resize(nul);
    out = win32::Utf8(data);
    return RegRead::kOk;
}

RegRead RegistryKey::ReadDword(std::string_view name, uint32_t& out) const {
    DWORD type = 0, value = 0, size = sizeof value;
    const LONG err =
        RegQueryValueExW(Key(key_), Wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (err == ERROR_FILE_NOT_FOUND) return RegRead::kMissing;
    // The data did not fit in four bytes (a QWORD or a string, say), so the value exists but has
    // the wrong type.
    if (err == ERROR_MORE_DATA) return RegRead::kWrongType;
    if (err != ERROR_SUCCESS) return RegRead::kMissing;
    if (type != REG_DWORD || size != sizeof value) return RegRead::kWrongType;
    out = value;
    return RegRead::kOk;
}

int RegistryKey::SetString(std::string_view name, std::string_view value) {
    const std::wstring data = Wide(value);
    // The byte size counts the terminating NUL: "abc" gives (3 + 1) * 2 = 8 bytes.
    const DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LONG err = RegSetValueExW(Key(key_), Wide(name).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()), size);
    return err == ERROR_SUCCESS ? 0 : ErrnoOf(static_cast<DWORD>(err));
}

int RegistryKey::SetDword(std::string_view name, uint32_t value) {
    const DWORD data = value;
    const LONG err =
        RegSetValueExW(Key(key_), Wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    return err == ERROR_SUCCESS ? 0 : ErrnoOf(static_cast<DWORD>(err));
}

int RedirectUserHive(const std::string& path) {
    static std::wstring standIn;  // the key HKEY_CURRENT_USER stands for now; empty when itself
    if (!standIn.empty()) {
        // The real hive back first: the stand-in is a key of it.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, standIn.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, standIn.c_str());
        standIn.clear();
    }
    if (path.empty()) return 0;
    HKEY key = nullptr;
    LONG err = RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (err == ERROR_SUCCESS) {
        err = RegOverridePredefKey(HKEY_CURRENT_USER, key);
        RegCloseKey(key);
        // standIn is recorded only when the override took, so a failed call leaves the next call
        // nothing to undo.
        if (err == ERROR_SUCCESS) standIn = Wide(path);
    }
    return err == ERROR_SUCCESS ? 0 : ErrnoOf(static_cast<DWORD>(err));
}

}  // namespace tarnwell::platform
