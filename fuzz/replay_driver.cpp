// Stand-in for libFuzzer's main when clang is not there: feeds every file of the
// corpus folder given on the command line, then a fixed number of deterministic
// mutations of them, to LLVMFuzzerTestOneInput. A failed assertion aborts.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        if (DIR* d = opendir(argv[i])) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                std::ifstream f(std::string(argv[i]) + "/" + e->d_name, std::ios::binary);
                std::ostringstream s;
                s << f.rdbuf();
                seeds.push_back(s.str());
            }
            closedir(d);
        }
    }
    if (seeds.empty()) seeds.push_back("");
    for (auto& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    std::mt19937 rng(12345);
    const char alphabet[] = "[]=\r\n\"\\:;,ab*?.~$\x00\xff\xef\xbb\xbf dword:hex(2):0123456789abcdef";
    size_t runs = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string s = seeds[rng() % seeds.size()];
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 4) {
                case 0: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
                case 1: if (at < s.size()) s.erase(at, 1 + rng() % 4); break;
                case 2: if (at < s.size()) s[at] = static_cast<char>(rng()); break;
                case 3: if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), rng() % 16)); break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        ++runs;
    }
    std::printf("replayed %zu seeds and %zu mutations\n", seeds.size(), runs);
    return 0;
}
