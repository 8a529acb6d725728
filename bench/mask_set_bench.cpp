// Building the mask set: time to build sets of N distinct masks of mixed shapes
// (one in ten of them repeated in another letter case), per size and per mask, so
// that a cost growing faster than the number of masks shows.
//   mask_set_bench [runs=3] [sizes=10000 50000 100000]...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/mask_set.h"

namespace {

// Mask k of a set: every shape the set tells apart, each distinct by its number.
std::string Shape(size_t k) {
    const std::string n = std::to_string(k / 8);
    switch (k % 8) {
        case 0: return "file" + n + ".dat";     // literal name
        case 1: return "*.e" + n;               // extension
        case 2: return "pre" + n + "*";         // prefix
        case 3: return "name" + n + ".*";       // name with any extension
        case 4: return "*suf" + n;              // suffix
        case 5: return "*.longer" + n;          // extension beyond seven bytes
        case 6: return "a" + n + "?b.t??";      // question marks
        default: return "x" + n + "*y*.z";      // inner stars
    }
}

std::vector<std::string> Masks(size_t count) {
    std::vector<std::string> masks;
    masks.reserve(count);
    for (size_t k = 0; masks.size() < count; ++k) {
        masks.push_back(Shape(k));
        if (k % 9 == 8 && masks.size() < count) {
            // A duplicate of an earlier mask, upper-cased.
            std::string dup = Shape(k / 2);
            for (char& c : dup)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            masks.push_back(std::move(dup));
        }
    }
    return masks;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<size_t> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(static_cast<size_t>(std::atol(argv[i])));
    if (sizes.empty()) sizes = {10000, 50000, 100000};

    double firstPerMask = 0;
    for (size_t count : sizes) {
        const std::vector<std::string> masks = Masks(count);
        std::vector<double> ms;
        size_t hits = 0;
        for (int r = 0; r < runs; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            tarnwell::MaskSet set(masks);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            tarnwell::MaskMatch m;
            set.Match("NAME3.txt", m);
            hits = m.Count();
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        const double perMask = median * 1e6 / static_cast<double>(count);
        if (firstPerMask == 0) firstPerMask = perMask;
        std::printf("%7zu masks: build %9.1f ms  (%6.0f ns per mask, x%.2f of the first size; median of %d; "
                    "'NAME3.txt' matches %zu)\n",
                    count, median, perMask, perMask / firstPerMask, runs, hits);
    }
    return 0;
}
