// Builds the same file tree on every run, for the scan benchmark.
//   gen_tree ROOT [folders=20000] [files=300000] [junk-percent=3]
// Folders hang below randomly chosen earlier folders (so depth varies), files are
// spread over all folders, and a few percent carry junk names of the default masks.
// A few names begin with '.', which the walk skips: find is told to skip them too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

uint64_t state = 0x9E3779B97F4A7C15ULL;
uint32_t Next() {  // xorshift64*: the same sequence everywhere
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 0x2545F4914F6CDD1DULL) >> 32);
}

const char* kPlain[] = {".txt", ".c", ".h", ".png", ".jpg", ".html", ".json", ".so", ".py", ".md", "", ".conf"};
// Names the default masks match, in several letter cases.
const char* kJunk[] = {"%s.tmp", "%s.TMP", "~%s.doc", "%s.bak", "%s.old", "%s.Log.txt", "%s.err", "%s.dmp",
                       "%s.chk", "%s.$$$", "%s.temp", "%s.~mp", "%s.wbk", "%s.gid", "%s.prv", "%s._dd",
                       "%s.nch", "%s.sik", "%s.fnd", "%s.---"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_tree ROOT [folders] [files] [junk-percent]\n");
        return 2;
    }
    std::string root = argv[1];
    const long folders = argc > 2 ? std::atol(argv[2]) : 20000;
    const long files = argc > 3 ? std::atol(argv[3]) : 300000;
    const long junk = argc > 4 ? std::atol(argv[4]) : 3;
    if (mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return 1;
    }
    std::vector<std::string> dirs{root};
    dirs.reserve(folders + 1);
    char name[64];
    for (long i = 0; i < folders; ++i) {
        // Below any earlier folder, so depth grows slowly as in real trees (about a
        // dozen levels), with some long runs below the newest folders.
        size_t n = dirs.size();
        size_t parent = Next() % 8 == 0 ? n - 1 - Next() % std::min<size_t>(n, 3) : Next() % n;
        if (i % 997 == 5) std::snprintf(name, sizeof name, ".hidden%ld", i);
        else std::snprintf(name, sizeof name, "dir%05ld", i);
        std::string path = dirs[parent] + "/" + name;
        if (mkdir(path.c_str(), 0755) != 0) {
            std::perror(path.c_str());
            return 1;
        }
        dirs.push_back(path);
    }
    long junkMade = 0;
    for (long i = 0; i < files; ++i) {
        const std::string& dir = dirs[Next() % dirs.size()];
        char stem[32];
        std::snprintf(stem, sizeof stem, "f%06ld", i);
        if (static_cast<long>(Next() % 1000) < junk * 10) {
            std::snprintf(name, sizeof name, kJunk[Next() % (sizeof kJunk / sizeof *kJunk)], stem);
            ++junkMade;
        } else if (i % 1009 == 3) {
            std::snprintf(name, sizeof name, ".dot%s.tmp", stem);
        } else {
            std::snprintf(name, sizeof name, "%s%s", stem, kPlain[Next() % (sizeof kPlain / sizeof *kPlain)]);
        }
        std::string path = dir + "/" + name;
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        if (Next() % 8 == 0 && ftruncate(fd, Next() % 100000) != 0) std::perror(path.c_str());
        close(fd);
    }
    std::printf("%ld folders, %ld files, %ld junk names\n", folders, files, junkMade);
    return 0;
}
