#pragma once
// A compiled set of file masks: for one file name, which of the masks match it.
//
// Masks follow the wildcard rules of Windows directory searches, which users of
// the catalogue know:
//   - Letter case does not matter. Names and masks are compared after simple
//     one-to-one upper-casing of each character (ASCII and every other letter with
//     a single-character capital: "é" = "É", "ß" stays "ß"). Bytes that are not
//     valid UTF-8 stand for themselves and only match the same byte.
//   - "*" matches any run of characters, also none.
//   - "?" matches exactly one character, except that a "?" meeting a dot or the
//     end of the name matches nothing there and the match goes on: "twain???.mtx"
//     matches "twain1.mtx", "a??" matches "a" and "ab"; "a?c" does not match "a.c".
//   - A "*" directly followed by a dot cannot run over the name's last dot: "*.?"
//     matches "a.b" but not "a.bc".
//   - A dot followed by "*" or "?", or a dot that ends the mask, matches a dot or
//     the end of the name: "*.*" matches every name, "ffastun.*" matches "ffastun"
//     and "ffastun.idx", "*." matches names without an extension.
//   - Any other character matches itself; several dots are plain characters
//     ("*.tar.gz" matches "a.tar.gz").
//   - Windows also tries a file's short 8.3 name; Linux has none, so only the
//     name itself is matched.
// A mask is matched against one name only: a mask holding "/" matches nothing,
// so no mask can reach another folder. An empty mask matches nothing.
//
// Cost: most masks are literal names, "*.ext", "prefix*" or "*suffix"; those are
// answered by hash lookups and short compares on the upper-cased name. The rest go
// through a small backtracking matcher behind a cheap test of the characters the
// mask needs. Building is linear in the number of masks.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The masks that matched one name: bit i is mask i of the set.
class MaskMatch {
public:
    bool Has(size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
    bool Any() const { return any_; }
    // Calls f(i) for every matching mask, in mask order.
    template <class F>
    void ForEach(F&& f) const {
        for (size_t w = 0; w < words_.size(); ++w)
            for (uint64_t bits = words_[w]; bits; bits &= bits - 1)
                f(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
    }
    size_t Count() const {
        size_t n = 0;
        for (uint64_t w : words_) n += static_cast<size_t>(__builtin_popcountll(w));
        return n;
    }

private:
    friend class MaskSet;
    std::vector<uint64_t> words_;
    bool any_ = false;
    // Scratch space kept between calls.
    std::string folded_;
    std::vector<uint32_t> units_;
    std::vector<uint8_t> states_;
};

class MaskSet {
public:
    MaskSet();
    explicit MaskSet(const std::vector<std::string>& masks);
    ~MaskSet();
    MaskSet(MaskSet&&) noexcept;
    MaskSet& operator=(MaskSet&&) noexcept;

    size_t size() const;
    const std::string& mask(size_t i) const;
    // Masks beginning with "." are the only ones the walk tries on names beginning
    // with "." (hidden files); other masks never see such names.
    bool HasDotMasks() const;
    bool IsDotMask(size_t i) const { return mask(i).starts_with('.'); }

    // Fills `out` with the masks matching `name` (a bare file name); true when any did.
    // Reuse one MaskMatch for a whole walk: it allocates only on first use.
    bool Match(std::string_view name, MaskMatch& out) const;
    // Convenience for one mask and one name.
    static bool Matches(std::string_view mask, std::string_view name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The name with every character upper-cased as above (invalid UTF-8 bytes kept).
std::string FoldCase(std::string_view name);

}  // namespace tarnwell
