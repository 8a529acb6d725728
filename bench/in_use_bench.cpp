// The cost of asking which files running programs hold, as a clean does once:
// starts `children` sleeping processes beside whatever runs already, then times
// the collection (best and median of `rounds`).   in_use_bench [children] [rounds]
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/processes.h"

namespace {

int ProcessesRunning() {
    int n = 0;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] >= '1' && e->d_name[0] <= '9';
        closedir(d);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int children = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    std::vector<pid_t> pids;
    for (int i = 0; i < children; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0) pids.push_back(pid);
    }
    usleep(300 * 1000);  // let every child reach its exec

    std::vector<double> ms;
    size_t files = 0, programs = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t = std::chrono::steady_clock::now();
        tarnwell::platform::FilesInUse inUse = tarnwell::platform::CollectFilesInUse();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
        files = inUse.Files();
        programs = inUse.Programs();
    }
    const int running = ProcessesRunning();
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);

    std::sort(ms.begin(), ms.end());
    std::printf("files in use, %d processes (%d started here, %s): %zu files held by %zu programs; "
                "collection best %.1f ms, median %.1f ms (%.1f us per process)\n",
                running, children, geteuid() == 0 ? "as root" : "unprivileged", files, programs, ms.front(),
                ms[ms.size() / 2], ms[ms.size() / 2] * 1000 / std::max(running, 1));
    return 0;
}
