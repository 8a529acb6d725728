#include "scan/mask_set.h"

#include <algorithm>
#include <cstring>

#include "platform/case_fold.h"
#include "formats/text.h"

namespace tarnwell {

namespace {

// A byte that is not part of valid UTF-8 becomes kRaw + byte: it equals only itself.
constexpr uint32_t kRaw = 0x110000;

uint32_t Upper(uint32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    return c >= kRaw ? c : platform::UpperCase(c);
}

// One character of s at i; advances i.
uint32_t Decode(std::string_view s, size_t& i) {
    uint32_t c;
    const size_t len = platform::DecodeUtf8(s, i, c);
    if (len == 0) return kRaw + static_cast<unsigned char>(s[i++]);
    i += len;
    return c;
}

void Encode(uint32_t c, std::string& out) {
    if (c >= kRaw) out += static_cast<char>(c - kRaw);
    else platform::AppendUtf8(out, c);
}

// Sets of small numbers (bytes, hash keys), a bit each.
template <size_t N>
void SetBit(uint64_t (&bits)[N], unsigned i) {
    bits[i >> 6] |= uint64_t{1} << (i & 63);
}
template <size_t N>
bool HasBit(const uint64_t (&bits)[N], unsigned i) {
    return (bits[i >> 6] >> (i & 63)) & 1;
}

// The letters a-z among eight ASCII bytes upper-cased, all eight at once: a byte
// gets its high bit from the first sum when it is at least 'a' and not from the
// second when it is at most 'z'. No sum carries into the next byte below 0x80.
uint64_t UpperAscii8(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t lower = (w + kOnes * (0x80 - 'a')) & ~(w + kOnes * (0x80 - 'z' - 1)) & (kOnes * 0x80);
    return w - (lower >> 2);
}

// Upper-cases `name` into `buffer`, which only ever grows (a walk matches
// millions of names), and returns the folded name, a view into it.
std::string_view FoldInto(std::string_view name, std::string& buffer) {
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const size_t n = name.size();
    if (buffer.size() < n) buffer.resize(n);
    char* o = buffer.data();
    bool ascii = true;
    if (n >= 8) {
        // Whole words; the last one overlaps the one before and folds its bytes again.
        for (size_t i = 0;; i += 8) {
            if (i > n - 8) i = n - 8;
            uint64_t w;
            std::memcpy(&w, name.data() + i, 8);
            if (w & kHigh) {
                ascii = false;
                break;
            }
            w = UpperAscii8(w);
            std::memcpy(o + i, &w, 8);
            if (i == n - 8) break;
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            auto b = static_cast<unsigned char>(name[i]);
            if (b >= 0x80) {
                ascii = false;
                break;
            }
            o[i] = static_cast<char>(static_cast<unsigned>(b - 'a') < 26u ? b - 32 : b);
        }
    }
    if (ascii) return {o, n};
    buffer.clear();
    for (size_t i = 0; i < n;) Encode(Upper(Decode(name, i)), buffer);
    return buffer;
}

// Which bytes occur in `folded` (by their low six bits): a cheap filter for masks
// that need certain characters.
uint64_t BytesPresent(std::string_view folded) {
    uint64_t seen = 0;
    for (unsigned char c : folded) seen |= uint64_t{1} << (c & 63);
    return seen;
}

// Up to seven bytes and their count packed into one word; a table keyed by it needs
// no string hashing.
uint64_t Pack(std::string_view s) {
    uint64_t k = 0;
    for (size_t i = 0; i < s.size(); ++i) k |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
    return k | (uint64_t{s.size()} << 56);
}

// Hash of a whole key: packed extensions are their own hash; names are hashed over
// every byte, so names that differ only in the middle still spread.
uint64_t HashOf(uint64_t packed) { return packed; }
uint64_t HashOf(std::string_view s) {
    uint64_t h = s.size() * 0x9E3779B97F4A7C15ULL;
    size_t i = 0;
    for (uint64_t w; i + 8 <= s.size(); i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 29;
    }
    if (i < s.size()) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = (h ^ w) * 0xC2B2AE3D27D4EB4FULL;
    }
    return h ^ (h >> 32);
}

// Open addressing over distinct keys, each with the masks that share it (repeated
// masks, or masks that differ only in case). At most a quarter full, so a miss ends
// within a probe or two; it doubles as it fills, so adding is amortised constant.
template <class Key>
class KeyTable {
public:
    void Add(Key key, uint32_t index) {
        const uint64_t h = HashOf(key);
        if (int32_t e = Lookup(h, key); e >= 0) {
            entries_[static_cast<size_t>(e)].masks.push_back(index);
            return;
        }
        entries_.push_back({h, std::move(key), {index}});
        if (entries_.size() * 4 > slots_.size()) Grow();
        else Place(entries_.size() - 1);
    }
    template <class View>
    const std::vector<uint32_t>* Find(const View& key) const {
        int32_t e = Lookup(HashOf(key), key);
        return e < 0 ? nullptr : &entries_[static_cast<size_t>(e)].masks;
    }
    bool empty() const { return entries_.empty(); }

private:
    size_t Slot(uint64_t h) const { return static_cast<size_t>((h * 0x9E3779B97F4A7C15ULL) >> shift_); }
    template <class View>
    int32_t Lookup(uint64_t h, const View& key) const {
        if (slots_.empty()) return -1;
        for (size_t i = Slot(h);; i = (i + 1) & (slots_.size() - 1)) {
            int32_t e = slots_[i];
            if (e < 0) return -1;
            const Entry& en = entries_[static_cast<size_t>(e)];
            if (en.hash == h && en.key == key) return e;
        }
    }
    void Place(size_t e) {
        size_t i = Slot(entries_[e].hash);
        while (slots_[i] >= 0) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = static_cast<int32_t>(e);
    }
    void Grow() {
        size_t size = 16;
        shift_ = 60;
        while (size < entries_.size() * 4) size *= 2, --shift_;
        slots_.assign(size, -1);
        for (size_t e = 0; e < entries_.size(); ++e) Place(e);
    }
    struct Entry {
        uint64_t hash;
        Key key;
        std::vector<uint32_t> masks;
    };
    std::vector<Entry> entries_;
    std::vector<int32_t> slots_;
    unsigned shift_ = 60;
};

enum class Tok : uint8_t { Lit, Star, DosStar, Qm, DosDot };
struct Token {
    Tok kind;
    uint32_t ch = 0;  // for Lit: the upper-cased character
};

std::vector<Token> Tokenize(std::string_view mask) {
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < mask.size();) cps.push_back(Upper(Decode(mask, i)));
    std::vector<Token> toks;
    for (size_t k = 0; k < cps.size(); ++k) {
        uint32_t c = cps[k];
        uint32_t next = k + 1 < cps.size() ? cps[k + 1] : 0;
        bool last = k + 1 == cps.size();
        if (c == '?') toks.push_back({Tok::Qm});
        else if (c == '*') toks.push_back({next == '.' ? Tok::DosStar : Tok::Star});
        else if (c == '.' && (next == '?' || next == '*' || last)) toks.push_back({Tok::DosDot});
        else toks.push_back({Tok::Lit, c});
    }
    return toks;
}

// A first look at a name's raw bytes, before anything is decoded or folded: no
// mask can match a name that ends in two ASCII characters none of them ends in,
// begins with two none of them begins with, and holds none of the few other
// bytes the rest need. Folding turns an ASCII byte into its capital only, and
// only letters (dotless i, long s) fold into ASCII from elsewhere, so these tests
// are exact for ASCII bytes; a name with another byte where it looks passes.
// The tables are kept by raw byte, both letter cases set, so a name is judged
// with a few loads and no folding.
class RawGate {
public:
    RawGate() {
        // Another byte where the gate looks lets the name through.
        for (unsigned b = 0x80; b < 256; ++b) lastKind_[b] = firstKind_[b] = kPass;
    }

    // Notes what `toks` (one mask) requires of every name it matches.
    void Add(const std::vector<Token>& t) {
        const size_t n = t.size();
        auto lit = [&](size_t k) { return k < n && t[k].kind == Tok::Lit; };
        auto ascii = [&](size_t k) { return lit(k) && t[k].ch < 0x80; };
        if (lit(n - 1)) {
            // The name's last character is this one.
            if (ascii(n - 1)) {
                const uint32_t c = t[n - 1].ch;
                if (!(n >= 2 && lit(n - 2))) Note(lastKind_, lastPair_, c, kAny);
                else if (!ascii(n - 2)) Note(lastKind_, lastPair_, c, kOther);
                else if (n >= 3 && ascii(n - 3)) {
                    const bool five = n >= 5 && ascii(n - 4) && ascii(n - 5);
                    NoteTail(c, t[n - 2].ch, t[n - 3].ch,
                             five ? TailKey5(c, t[n - 2].ch, t[n - 3].ch, t[n - 4].ch, t[n - 5].ch) : kNoKey);
                } else {
                    Note(lastKind_, lastPair_, c, t[n - 2].ch);
                }
            }
            return;
        }
        if (lit(0)) {
            if (ascii(0)) {
                const uint32_t c = t[0].ch;
                Note(firstKind_, firstPair_, c, !lit(1) ? kAny : ascii(1) ? t[1].ch : kOther);
            }
            return;
        }
        // Somewhere in the name: a byte that is no letter, the rarer the better.
        uint32_t need = 0;
        for (const Token& tok : t)
            if (tok.kind == Tok::Lit && tok.ch < 0x80 && !(tok.ch >= 'A' && tok.ch <= 'Z') && (need == 0 || need == '.'))
                need = tok.ch;
        if (need == 0) open_ = true;
        else if (needs_.find(static_cast<char>(need)) == std::string::npos) needs_ += static_cast<char>(need);
    }

    // False only when no mask can match `name` (not empty).
    bool Passes(std::string_view name) const {
        if (open_) return true;
        const size_t n = name.size();
        const auto* s = reinterpret_cast<const unsigned char*>(name.data());
        const unsigned last = s[n - 1];
        if (lastKind_[last] == kPass || (lastKind_[last] == kPair && n >= 2 && TailAllows(s, n))) return true;
        const unsigned first = s[0];
        if (firstKind_[first] == kPass || (firstKind_[first] == kPair && n >= 2 && HasBit(firstPair_[first], s[1])))
            return true;
        for (char b : needs_)
            if (std::memchr(name.data(), b, n)) return true;
        return false;
    }

private:
    enum Kind : uint8_t { kNothing, kPass, kPair };
    using Bits = uint64_t[4];  // one bit per byte
    static constexpr uint32_t kAny = 0x100;    // a character the mask leaves open
    static constexpr uint32_t kOther = 0x101;  // a character beyond ASCII (its bytes always pass)
    static unsigned UpperAscii(unsigned c) { return c - 'a' < 26u ? c - 32 : c; }
    static std::vector<unsigned> Cases(uint32_t c) {
        if (c >= 'A' && c <= 'Z') return {c, c + 32};
        return {c};
    }
    // Three upper-cased ASCII characters, hashed into the bits of `tails_`.
    static unsigned TailKey(unsigned last, unsigned prev, unsigned third) {
        return ((last << 14 | prev << 7 | third) * 0x9E3779B1u) >> 20;
    }
    // The last five, the same way.
    static unsigned TailKey5(unsigned last, unsigned prev, unsigned third, unsigned fourth, unsigned fifth) {
        const uint64_t five = uint64_t{last} << 28 | prev << 21 | third << 14 | fourth << 7 | fifth;
        return static_cast<unsigned>((five * 0x9E3779B97F4A7C15ULL) >> 52);
    }
    static constexpr unsigned kNoKey = ~0u;

    // Marks `c` (an ASCII capital or other ASCII byte) as an end the masks allow,
    // next to `next`, to anything (kAny) or to a byte beyond ASCII (kOther); in both
    // letter cases.
    static void Note(Kind (&kind)[256], Bits (&pairs)[256], uint32_t c, uint32_t next) {
        for (unsigned b : Cases(c)) {
            if (next == kAny) {
                kind[b] = kPass;
                continue;
            }
            MarkPair(kind, pairs, b);
            if (next != kOther)
                for (unsigned x : Cases(next)) SetBit(pairs[b], x);
        }
    }
    static void MarkPair(Kind (&kind)[256], Bits (&pairs)[256], unsigned b) {
        if (kind[b] != kNothing) return;
        kind[b] = kPair;
        pairs[b][2] = pairs[b][3] = ~uint64_t{0};  // every byte beyond ASCII
    }
    // A mask ending in three ASCII characters: the last two, then the third from the
    // end; when it ends in five (`key5`), the fourth and fifth too.
    void NoteTail(uint32_t last, uint32_t prev, uint32_t third, unsigned key5) {
        for (unsigned b : Cases(last)) {
            MarkPair(lastKind_, lastPair_, b);
            for (unsigned x : Cases(prev)) SetBit(lastThird_[b], x);
        }
        const unsigned key = TailKey(last, prev, third);
        if (key5 == kNoKey) {
            SetBit(tails_, key);
        } else {
            SetBit(tailsToFive_, key);
            SetBit(tails5_, key5);
        }
    }
    bool TailAllows(const unsigned char* s, size_t n) const {
        const unsigned last = s[n - 1], prev = s[n - 2];
        if (HasBit(lastPair_[last], prev)) return true;
        if (!HasBit(lastThird_[last], prev) || n < 3) return false;
        const unsigned third = s[n - 3];
        if (third >= 0x80) return true;
        const unsigned key = TailKey(UpperAscii(last), UpperAscii(prev), UpperAscii(third));
        if (HasBit(tails_, key)) return true;
        if (!HasBit(tailsToFive_, key) || n < 5) return false;
        const unsigned fourth = s[n - 4], fifth = s[n - 5];
        if (fourth >= 0x80 || fifth >= 0x80) return true;
        return HasBit(tails5_, TailKey5(UpperAscii(last), UpperAscii(prev), UpperAscii(third), UpperAscii(fourth),
                                        UpperAscii(fifth)));
    }
    bool open_ = false;  // a mask with no such test: every name goes on
    Kind lastKind_[256] = {}, firstKind_[256] = {};
    // [last][the one before]: enough as it is, or to be followed by the third from the end.
    Bits lastPair_[256] = {}, lastThird_[256] = {};
    Bits firstPair_[256] = {};  // [first][the second]
    uint64_t tails_[64] = {};   // the last three characters, hashed: enough
    uint64_t tailsToFive_[64] = {};  // the same, when the last five are to be looked at
    uint64_t tails5_[64] = {};       // the last five characters, hashed
    std::string needs_;
};

struct General {
    uint32_t index;
    std::vector<Token> toks;
    uint64_t required = 0;  // low-six-bit set of the literal bytes
};

bool RunGeneral(const General& g, const std::vector<uint32_t>& name, std::vector<uint8_t>& st) {
    const size_t T = g.toks.size();
    st.assign(T + 1, 0);
    st[0] = 1;
    size_t lastDot = name.size();
    for (size_t p = name.size(); p-- > 0;)
        if (name[p] == '.') {
            lastDot = p;
            break;
        }
    for (size_t p = 0;; ++p) {
        bool end = p == name.size();
        uint32_t c = end ? 0 : name[p];
        // Moves that take no character, forward only, so one ascending pass suffices.
        for (size_t t = 0; t < T; ++t) {
            if (!st[t]) continue;
            switch (g.toks[t].kind) {
                case Tok::Star:
                case Tok::DosStar: st[t + 1] = 1; break;
                case Tok::Qm:
                    if (end || c == '.') st[t + 1] = 1;
                    break;
                case Tok::DosDot:
                    if (end) st[t + 1] = 1;
                    break;
                case Tok::Lit: break;
            }
        }
        if (end) return st[T] != 0;
        bool alive = false;
        // Moves that take character c; descending so each state moves once.
        for (size_t t = T + 1; t-- > 0;) {
            uint8_t on = st[t];
            st[t] = 0;
            if (!on || t == T) continue;
            switch (g.toks[t].kind) {
                case Tok::Lit:
                    if (c == g.toks[t].ch) st[t + 1] = 1, alive = true;
                    break;
                case Tok::Star: st[t] = 1, alive = true; break;
                case Tok::DosStar:
                    if (!(c == '.' && p == lastDot)) st[t] = 1, alive = true;
                    break;
                case Tok::Qm:
                    if (c != '.') st[t + 1] = 1, alive = true;
                    break;
                case Tok::DosDot:
                    if (c == '.') st[t + 1] = 1, alive = true;
                    break;
            }
        }
        if (!alive) return false;
    }
}

}  // namespace

std::string FoldCase(std::string_view name) {
    std::string out;
    out.resize(FoldInto(name, out).size());
    return out;
}

struct MaskSet::Impl {
    std::vector<std::string> masks;
    KeyTable<std::string> exact;  // whole names
    KeyTable<uint64_t> ext;        // extensions of up to seven bytes, packed
    void AddPrefix(std::string prefix, uint32_t index) {
        Note(prefixFirst, prefix[0]);
        prefixes.emplace_back(std::move(prefix), index);
    }

    void AddExact(std::string key, uint32_t index) {
        Note(exactLengths, LengthByte(key.size()));
        exact.Add(std::move(key), index);
    }
    // The lengths of the whole names (all beyond 255 as one), to skip hashing most names.
    uint64_t exactLengths[4] = {0, 0, 0, 0};
    static char LengthByte(size_t size) { return static_cast<char>(std::min<size_t>(size, 255)); }
    std::vector<std::pair<std::string, uint32_t>> prefixes, suffixes;
    // First bytes of the prefixes and last bytes of the suffixes, to skip both lists
    // for most names.
    uint64_t prefixFirst[4] = {0, 0, 0, 0}, suffixLast[4] = {0, 0, 0, 0};

    static void Note(uint64_t (&bits)[4], char c) { SetBit(bits, static_cast<unsigned char>(c)); }
    static bool Noted(const uint64_t (&bits)[4], char c) { return HasBit(bits, static_cast<unsigned char>(c)); }
    std::vector<uint32_t> all;
    std::vector<General> general;
    RawGate gate;

    [[gnu::noinline]] bool MatchPassed(std::string_view name, MaskMatch& out) const;

    static std::string Bytes(const std::vector<Token>& toks, size_t from, size_t to) {
        std::string s;
        for (size_t k = from; k < to; ++k) Encode(toks[k].ch, s);
        return s;
    }

    void Add(uint32_t index, std::string_view mask) {
        if (mask.empty() || mask.find('/') != std::string_view::npos) return;
        std::vector<Token> t = Tokenize(mask);
        const size_t n = t.size();
        gate.Add(t);
        // Byte compares stay on character boundaries only when the mask's letters
        // are valid UTF-8; a mask with stray bytes is matched character by character.
        bool stray = false;
        for (const Token& tok : t) stray |= tok.kind == Tok::Lit && tok.ch >= kRaw;
        auto litRun = [&](size_t from, size_t to) {
            if (stray) return false;
            for (size_t k = from; k < to; ++k)
                if (t[k].kind != Tok::Lit) return false;
            return true;
        };
        // Literal name.
        if (litRun(0, n)) {
            AddExact(Bytes(t, 0, n), index);
            return;
        }
        // "*suffix" / "*.ext": the star cannot take the suffix's own last dot anyway.
        if ((t[0].kind == Tok::Star || t[0].kind == Tok::DosStar) && n > 1 && litRun(1, n)) {
            std::string suffix = Bytes(t, 1, n);
            if (suffix[0] == '.' && suffix.find('.', 1) == std::string::npos && suffix.size() <= 8)
                ext.Add(Pack(std::string_view(suffix).substr(1)), index);
            else {
                Note(suffixLast, suffix.back());
                suffixes.emplace_back(std::move(suffix), index);
            }
            return;
        }
        // "prefix*", and "prefix*.*", which takes any rest as well.
        if (n >= 1 && t[n - 1].kind == Tok::Star) {
            size_t lit = n - 1;
            if (n >= 3 && t[n - 2].kind == Tok::DosDot && t[n - 3].kind == Tok::DosStar) lit = n - 3;
            if (litRun(0, lit)) {
                if (lit == 0) all.push_back(index);
                else AddPrefix(Bytes(t, 0, lit), index);
                return;
            }
            // "name.*": the name alone, or the name followed by a dot and anything.
            if (n >= 3 && t[n - 2].kind == Tok::DosDot && litRun(0, n - 2)) {
                std::string p = Bytes(t, 0, n - 2);
                AddPrefix(p + ".", index);
                AddExact(std::move(p), index);
                return;
            }
        }
        General g{index, std::move(t), 0};
        for (const Token& tok : g.toks) {
            if (tok.kind != Tok::Lit) continue;
            std::string b;
            Encode(tok.ch, b);
            for (unsigned char ch : b) g.required |= uint64_t{1} << (ch & 63);
        }
        general.push_back(std::move(g));
    }
};

MaskSet::MaskSet() : MaskSet(std::vector<std::string>{}) {}

MaskSet::MaskSet(const std::vector<std::string>& masks) : impl_(std::make_unique<Impl>()) {
    impl_->masks = masks;
    for (size_t i = 0; i < masks.size(); ++i) impl_->Add(static_cast<uint32_t>(i), masks[i]);
}

MaskSet::~MaskSet() = default;
MaskSet::MaskSet(MaskSet&&) noexcept = default;
MaskSet& MaskSet::operator=(MaskSet&&) noexcept = default;

size_t MaskSet::size() const { return impl_->masks.size(); }
const std::string& MaskSet::mask(size_t i) const { return impl_->masks[i]; }

bool MaskSet::HasDotMasks() const {
    return std::any_of(impl_->masks.begin(), impl_->masks.end(), [](const std::string& m) { return m.starts_with('.'); });
}

bool MaskSet::Match(std::string_view name, MaskMatch& out) const {
    const Impl& m = *impl_;
    // The bits are all clear unless the last call set one.
    if (const size_t words = (m.masks.size() + 63) / 64; out.words_.size() != words) out.words_.assign(words, 0);
    else if (out.any_) std::fill(out.words_.begin(), out.words_.end(), 0);
    out.any_ = false;
    if (name.empty() || m.masks.empty() || !m.gate.Passes(name)) return false;
    return m.MatchPassed(name, out);
}

// Apart from Match, so that the names the gate turns away cost no more than it.
bool MaskSet::Impl::MatchPassed(std::string_view name, MaskMatch& out) const {
    const Impl& m = *this;
    auto set = [&out](uint32_t i) {
        out.words_[i >> 6] |= uint64_t{1} << (i & 63);
        out.any_ = true;
    };
    const std::string_view f = FoldInto(name, out.folded_);

    for (uint32_t i : m.all) set(i);
    if (Impl::Noted(m.exactLengths, Impl::LengthByte(f.size())))
        if (const auto* hits = m.exact.Find(f))
            for (uint32_t i : *hits) set(i);
    if (!m.ext.empty()) {
        // Only the last eight bytes can hold the dot of an extension of up to seven.
        for (size_t k = f.size(); k-- > 0 && f.size() - k <= 8;)
            if (f[k] == '.') {
                if (const auto* hits = m.ext.Find(Pack(f.substr(k + 1))))
                    for (uint32_t i : *hits) set(i);
                break;
            }
    }
    if (Impl::Noted(m.prefixFirst, f[0]))
        for (const auto& [p, i] : m.prefixes)
            if (f.starts_with(p)) set(i);
    if (Impl::Noted(m.suffixLast, f.back()))
        for (const auto& [s, i] : m.suffixes)
            if (f.ends_with(s)) set(i);
    if (!m.general.empty()) {
        const uint64_t present = BytesPresent(f);
        bool decoded = false;
        for (const General& g : m.general) {
            if ((g.required & present) != g.required) continue;
            if (!decoded) {
                out.units_.clear();
                for (size_t i = 0; i < f.size();) out.units_.push_back(Decode(f, i));
                decoded = true;
            }
            if (RunGeneral(g, out.units_, out.states_)) set(g.index);
        }
    }
    return out.any_;
}

bool MaskSet::Matches(std::string_view mask, std::string_view name) {
    MaskSet set(std::vector<std::string>{std::string(mask)});
    MaskMatch m;
    return set.Match(name, m);
}

}  // namespace tarnwell
