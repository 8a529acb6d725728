#pragma once
// A typed settings store kept in the text format of .reg files:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Corvenhall\Tarnwell\Settings]
//   "path"="/opt/tarnwell/"
//   "method"=dword:00000001
//   "folder"=hex(2):2f,00,73,00,00,00
//   (an empty line)
//
// Key and value names are matched without regard to ASCII letter case. Values and
// keys this program does not know are kept as they are when the store is rewritten.
// An export of the registry editor (UTF-16LE with a byte-order mark) is read as well;
// the store is always written back as UTF-8.
#include "formats/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::platform {

enum class RegType {
    kString,        // REG_SZ: "text", or hex(1): UTF-16LE
    kExpandString,  // REG_EXPAND_SZ: hex(2): UTF-16LE, used unexpanded
    kDword,         // REG_DWORD: dword:xxxxxxxx, or hex(4): its four bytes, low byte first
    kDeleted,       // "name"=-: the value is absent; kept so that a rewrite says the same
    kOther,         // anything else (binary, malformed, unknown type): kept as raw text
};

struct RegValue {
    std::string name;   // "" is the key's default value, written as @
    RegType type = RegType::kOther;
    std::string text;   // kString, kExpandString: the string's bytes; kOther: the data as written
    uint32_t dword = 0; // kDword
    bool operator==(const RegValue&) const = default;
};

struct RegKey {
    std::string name;  // the full key path as written between the brackets
    std::vector<RegValue> values;
    bool operator==(const RegKey&) const = default;
};

enum class RegRead { kOk, kMissing, kWrongType };

struct ParsedRegStore;

class RegStore {
public:
    // Any byte sequence gives a store, or none and the reason ("line 3 cannot be
    // read", ...). An empty file is an empty store.
    static ParsedRegStore Parse(std::string_view bytes);

    // The whole file, CR LF line ends. Strings are quoted with \\ and \" escapes;
    // control bytes in them are written as \xHH so that every string survives.
    std::string Serialize() const;

    const std::vector<RegKey>& keys() const { return keys_; }
    // nullptr when the value is missing or deleted.
    const RegValue* Find(std::string_view key, std::string_view name) const;

    // kString or kExpandString; anything else is kWrongType, a deleted value kMissing.
    RegRead ReadString(std::string_view key, std::string_view name, std::string& out) const;
    RegRead ReadDword(std::string_view key, std::string_view name, uint32_t& out) const;

    // Creates the key when missing; replaces a value of any type in place (taking the
    // given spelling of its name) or appends it at the end of the key.
    void CreateKey(std::string_view key);
    void SetString(std::string_view key, std::string_view name, std::string_view value);
    void SetDword(std::string_view key, std::string_view name, uint32_t value);

    bool operator==(const RegStore&) const = default;

private:
    RegKey* FindKey(std::string_view key);
    RegValue& Slot(std::string_view key, std::string_view name);
    std::vector<RegKey> keys_;
};

struct ParsedRegStore {
    std::optional<RegStore> store;
    std::string why;  // empty when there is a store
};

}  // namespace tarnwell::platform
