#pragma once
// One key of the current user's registry (HKEY_CURRENT_USER) and its string and
// DWORD values. Only Windows has a registry; on Linux the settings live in a file
// in the .reg text format (formats/reg_store.h), which speaks the same RegRead.
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/reg_store.h"

namespace tarnwell::platform {

class RegistryKey {
public:
    // HKEY_CURRENT_USER\`path` ('\' between names), created when missing, opened for
    // reading or for writing. Closed with errno set when it cannot be had.
    static RegistryKey OpenUserKey(const std::string& path, bool write);

    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    explicit operator bool() const { return key_ != nullptr; }

    // Names are matched without regard to case, as the registry does. A string is
    // REG_SZ or REG_EXPAND_SZ (used unexpanded, data of zero length reads as ""),
    // a DWORD is REG_DWORD; any other type is kWrongType.
    RegRead ReadString(std::string_view name, std::string& out) const;
    RegRead ReadDword(std::string_view name, uint32_t& out) const;
    // REG_SZ with its terminating NUL, REG_DWORD: 0 or the errno of the failure.
    int SetString(std::string_view name, std::string_view value);
    int SetDword(std::string_view name, uint32_t value);

private:
    void* key_ = nullptr;  // the HKEY
};

// Makes HKEY_CURRENT_USER of this process stand for HKEY_CURRENT_USER\`path`
// (created when missing), so that tests never touch the user's own values. The
// next call, "" or another path, gives the real one back and removes the stand-in
// with everything in it. 0 or the errno of the failure.
int RedirectUserHive(const std::string& path);

}  // namespace tarnwell::platform
