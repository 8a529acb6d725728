// Disposal timings side by side: the cleaner's delete (with the skip rule and the
// in-use check as a clean runs them, and once without the check; also in folders
// that others may write to) against a plain unlink loop,
// its Trash against `gio trash`, the Trash with many files of one name, and its
// move into a junk folder on another file system against `mv`.
// Run through bench/run-clean, which points HOME and XDG_DATA_HOME into a scratch folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "clean/cleaner.h"
#include "clean/trash.h"
#include "clean/trash_send.h"
#include "scan/scanner.h"

using namespace tarnwell;
using Clock = std::chrono::steady_clock;

namespace {

// `count` files spread over folders of `perFolder`; `sameName` gives them all one name.
// Empty by default: the time is then the name's and the inode's, not the data blocks'.
std::vector<std::string> MakeFiles(const std::string& root, int count, int perFolder, bool sameName,
                                   size_t bytes = 0) {
    const std::string data(bytes, 'd');
    std::vector<std::string> paths;
    paths.reserve(count);
    mkdir(root.c_str(), 0755);
    std::string folder;
    for (int i = 0; i < count; ++i) {
        if (i % perFolder == 0) {
            folder = root + "/d" + std::to_string(i / perFolder);
            mkdir(folder.c_str(), 0755);
        }
        std::string path = folder + "/";
        if (sameName) path += "same.tmp";
        else path.append("f").append(std::to_string(i)).append(".tmp");
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
            perror(path.c_str());
            std::exit(1);
        }
        close(fd);
        paths.push_back(path);
    }
    return paths;
}

FoundFiles Rows(const std::vector<std::string>& paths) {
    FoundFiles rows;
    rows.reserve(paths.size());
    std::shared_ptr<const FoundFolder> folder;
    for (const auto& p : paths) {
        auto slash = p.rfind('/');
        std::string dir = p.substr(0, slash);
        if (!folder || folder->path != dir) folder = PlaceFolder(dir);
        struct stat st{};
        lstat(p.c_str(), &st);
        FoundFileEntry row;
        row.name = p.substr(slash + 1);
        row.folder = folder;
        row.size = st.st_size;
        row.dev = st.st_dev;
        row.ino = st.st_ino;
        row.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        rows.push_back(std::move(row));
    }
    return rows;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// As root every file would count as the system's and be skipped: give them away.
void GiveAway(const std::vector<std::string>& paths) {
    if (geteuid() != 0) return;
    for (const auto& p : paths) chown(p.c_str(), 65534, 65534);
}

double CleanerRun(const std::vector<std::string>& paths, int32_t method, bool skip = false, bool inUseCheck = true,
                  const std::string& junkFolder = {}) {
    if (skip) GiveAway(paths);
    FoundFiles rows = Rows(paths);
    Config config;
    config.method = method;
    config.skip = skip;
    config.recycle = false;
    config.folder = junkFolder;
    auto t = Clock::now();
    auto c = CleanFoundFiles(rows, config, {.includeInUse = !inUseCheck});
    double s = Seconds(t);
    if (c.processedCount != static_cast<int32_t>(paths.size()) || !rows.empty()) {
        std::fprintf(stderr, "cleaner left %zu rows (%d failed)\n", rows.size(), c.notProcessed);
        std::exit(1);
    }
    return s;
}

double UnlinkLoop(const std::vector<std::string>& paths) {
    auto t = Clock::now();
    for (const auto& p : paths) unlink(p.c_str());
    return Seconds(t);
}

double GioTrash(const std::vector<std::string>& paths) {
    std::string list = "/tmp/tarnwell-bench-list." + std::to_string(getpid());
    FILE* f = std::fopen(list.c_str(), "w");
    for (const auto& p : paths) std::fprintf(f, "%s%c", p.c_str(), 0);
    std::fclose(f);
    auto t = Clock::now();
    int rc = std::system(("xargs -0 -n 1000 gio trash < '" + list + "'").c_str());
    double s = Seconds(t);
    unlink(list.c_str());
    if (rc != 0) std::fprintf(stderr, "gio trash failed\n");
    return s;
}

// Written out first: a delete on a disk then waits for the file system as a clean
// of old files does.
void WriteOut(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) syncfs(fd);
    if (fd >= 0) close(fd);
}

double Mv(const std::vector<std::string>& paths, const std::string& to) {
    std::string list = "/tmp/tarnwell-bench-list." + std::to_string(getpid());
    FILE* f = std::fopen(list.c_str(), "w");
    for (const auto& p : paths) std::fprintf(f, "%s%c", p.c_str(), 0);
    std::fclose(f);
    auto t = Clock::now();
    int rc = std::system(("xargs -0 mv -t '" + to + "' < '" + list + "'").c_str());
    double s = Seconds(t);
    unlink(list.c_str());
    if (rc != 0) std::fprintf(stderr, "mv failed\n");
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void EmptyHomeTrash() {
    std::vector<platform::MountInfo> none;
    EmptyRecycleBin(&none);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: clean_bench delete|delete-shared|delete-written|trash|same-name SCRATCH [COUNT]\n"
                             "       clean_bench move SCRATCH TARGET [COUNT]\n");
        return 2;
    }
    std::string mode = argv[1], scratch = argv[2];
    int count = argc > 3 ? std::atoi(argv[3]) : 0;
    if (mode == "move") {
        // Files of 4 KiB from SCRATCH into a junk folder in TARGET, another file
        // system: five rounds in turns with mv, medians.
        const std::string junk = std::string(argv[3]) + "/junk";
        count = argc > 4 ? std::atoi(argv[4]) : 10000;
        std::vector<double> ours, mv;
        for (int round = 0; round < 5; ++round) {
            mkdir(junk.c_str(), 0755);
            ours.push_back(CleanerRun(MakeFiles(scratch + "/m", count, 1000, false, 4096), kMoveToFolder, false, true, junk));
            if (std::system(("rm -rf '" + junk + "' '" + scratch + "/m'").c_str()) != 0) return 1;
            mkdir(junk.c_str(), 0755);
            mv.push_back(Mv(MakeFiles(scratch + "/m", count, 1000, false, 4096), junk));
            if (std::system(("rm -rf '" + junk + "' '" + scratch + "/m'").c_str()) != 0) return 1;
        }
        std::printf("move %d files of 4 KiB %s -> %s: cleaner %.3f s (%.1f us/file), mv %.3f s (%.1f us/file), "
                    "ratio %.2f (medians of 5)\n",
                    count, scratch.c_str(), argv[3], Median(ours), Median(ours) * 1e6 / count, Median(mv),
                    Median(mv) * 1e6 / count, Median(ours) / Median(mv));
    } else if (mode == "delete-written") {
        // On the disk, files written out: five rounds in turns with an unlink loop, medians.
        if (!count) count = 20000;
        std::vector<double> ours, plain;
        for (int round = 0; round < 5; ++round) {
            auto paths = MakeFiles(scratch + "/w", count, 1000, false, 4096);
            WriteOut(scratch);
            ours.push_back(CleanerRun(paths, kDeletePermanently));
            paths = MakeFiles(scratch + "/w", count, 1000, false, 4096);
            WriteOut(scratch);
            plain.push_back(UnlinkLoop(paths));
        }
        std::printf("delete %d written-out files of 4 KiB in %s: cleaner %.3f s, unlink loop %.3f s, ratio %.2f "
                    "(medians of 5)\n",
                    count, scratch.c_str(), Median(ours), Median(plain), Median(ours) / Median(plain));
    } else if (mode == "delete-shared") {
        // Folders that other users may write to (0777, no sticky bit): each file is
        // moved into a private folder and checked there before it goes. Five rounds
        // in turns with an unlink loop in the same kind of folders, medians.
        if (!count) count = 100000;
        auto shared = [&] {
            auto paths = MakeFiles(scratch + "/o", count, 1000, false);
            for (int i = 0; i < count; i += 1000) chmod(paths[i].substr(0, paths[i].rfind('/')).c_str(), 0777);
            return paths;
        };
        std::vector<double> ours, plain;
        for (int round = 0; round < 5; ++round) {
            ours.push_back(CleanerRun(shared(), kDeletePermanently));
            plain.push_back(UnlinkLoop(shared()));
        }
        std::printf("delete %d files in folders others may write to: cleaner %.3f s, unlink loop %.3f s, ratio %.2f "
                    "(medians of 5)\n",
                    count, Median(ours), Median(plain), Median(ours) / Median(plain));
    } else if (mode == "delete") {
        if (!count) count = 100000;
        double ours = 1e9, skipping = 1e9, unchecked = 1e9, plain = 1e9;
        for (int round = 0; round < 3; ++round) {
            ours = std::min(ours, CleanerRun(MakeFiles(scratch + "/a", count, 1000, false), kDeletePermanently));
            skipping = std::min(skipping,
                                CleanerRun(MakeFiles(scratch + "/a", count, 1000, false), kDeletePermanently, true));
            unchecked = std::min(unchecked, CleanerRun(MakeFiles(scratch + "/a", count, 1000, false),
                                                       kDeletePermanently, true, false));
            plain = std::min(plain, UnlinkLoop(MakeFiles(scratch + "/a", count, 1000, false)));
        }
        std::printf("delete %d files: cleaner %.3f s, with the skip rule %.3f s (%.3f s without the in-use check), "
                    "unlink loop %.3f s, ratio %.2f (%.2f with the skip rule, %.2f without the in-use check)\n",
                    count, ours, skipping, unchecked, plain, ours / plain, skipping / plain, unchecked / plain);
    } else if (mode == "trash") {
        if (!count) count = 10000;
        double ours = CleanerRun(MakeFiles(scratch + "/t", count, 1000, false), kMoveToRecycleBin);
        EmptyHomeTrash();
        double gio = GioTrash(MakeFiles(scratch + "/t", count, 1000, false));
        EmptyHomeTrash();
        std::printf("trash %d files: cleaner %.3f s (%.1f us/file), gio trash %.3f s (%.1f us/file), ratio %.2f\n",
                    count, ours, ours * 1e6 / count, gio, gio * 1e6 / count, ours / gio);
    } else if (mode == "same-name") {
        if (!count) count = 2000;
        double half = CleanerRun(MakeFiles(scratch + "/s", count / 2, 1, true), kMoveToRecycleBin);
        EmptyHomeTrash();
        double full = CleanerRun(MakeFiles(scratch + "/s", count, 1, true), kMoveToRecycleBin);
        EmptyHomeTrash();
        double gioHalf = GioTrash(MakeFiles(scratch + "/s", count / 2, 1, true));
        EmptyHomeTrash();
        double gio = GioTrash(MakeFiles(scratch + "/s", count, 1, true));
        EmptyHomeTrash();
        std::printf("trash %d files of one name: cleaner %.3f s (%d: %.3f s, growth x%.2f), "
                    "gio trash %.3f s (%d: %.3f s, growth x%.2f)\n",
                    count, full, count / 2, half, full / half, gio, count / 2, gioHalf, gio / gioHalf);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    return 0;
}
