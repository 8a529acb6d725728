// What file_ops.h does the same on every system, over each one's ReadAt.
#include "platform/file_ops.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace tarnwell::platform {

bool SameContents(int fdA, int fdB) {
    constexpr size_t kChunk = size_t{1} << 16;
    const std::unique_ptr<char[]> a(new char[kChunk]), b(new char[kChunk]);
    uint64_t at = 0;
    for (;;) {
        const long long n = ReadAt(fdA, a.get(), kChunk, at);
        if (n < 0) return false;
        const auto want = static_cast<size_t>(n);
        size_t got = 0;
        while (got < want) {
            const long long m = ReadAt(fdB, b.get() + got, want - got, at + got);
            if (m < 0) return false;
            if (m == 0) break;
            got += static_cast<size_t>(m);
        }
        if (got != want || std::memcmp(a.get(), b.get(), got) != 0) {
            errno = 0;
            return false;
        }
        if (n == 0) {
            // The end of the first: the second must end here too.
            char one;
            const long long m = ReadAt(fdB, &one, 1, at);
            if (m < 0) return false;
            errno = 0;
            return m == 0;
        }
        at += want;
    }
}

}  // namespace tarnwell::platform
