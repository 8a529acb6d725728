#include "support/fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace tarnwell::test {

namespace {
std::string Parent(const std::string& p) {
    auto at = p.rfind('/');
    return at == std::string::npos || at == 0 ? std::string() : p.substr(0, at);
}

void KillAndWait(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string TempBase() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}
}  // namespace

TempDir::TempDir() : TempDir(TempBase()) {}

TempDir::TempDir(const std::string& base) {
    std::string tmpl = base + "/tw.XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::string cmd = "chmod -R u+rwX '" + path_ + "' 2>/dev/null; chattr -R -i -a '" + path_ +
                      "' >/dev/null 2>&1; rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
}

std::string TempDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

void MakeDir(const std::string& path) {
    if (path.empty()) return;
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0) return;
    MakeDir(Parent(path));
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
}

void WriteFile(const std::string& path, std::string_view data) {
    MakeDir(Parent(path));
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void MakeLink(const std::string& target, const std::string& linkPath) {
    MakeDir(Parent(linkPath));
    if (symlink(target.c_str(), linkPath.c_str()) != 0) throw std::runtime_error("symlink " + linkPath);
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

void SetModifiedNs(const std::string& path, int64_t ns) {
    const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

HeldFile::HeldFile(const std::string& path, How how) {
    int ready[2];
    if (pipe(ready) != 0) return;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    if (pid == 0) {
        close(ready[0]);
        prctl(PR_SET_NAME, "holder");
        // A process that changed its user without exec (RunAsNobody) is not
        // dumpable, and then even its own user may not look into it; a program
        // started the usual way is.
        prctl(PR_SET_DUMPABLE, 1);
        int fd = open(path.c_str(), how == How::kWriting ? O_WRONLY : O_RDONLY);
        bool holding = fd >= 0;
        if (holding && how == How::kMappedOnly) {
            holding = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
            close(fd);
        }
        char said = holding ? '+' : '-';
        if (write(ready[1], &said, 1) != 1 || !holding) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char said = 0;
    while (read(ready[0], &said, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    if (said == '+') pid_ = pid;
    else KillAndWait(pid);
}

HeldFile::~HeldFile() {
    if (pid_ > 0) KillAndWait(pid_);
}

bool IsRoot() { return geteuid() == 0; }

int RunAsNobody(const std::function<int()>& body) {
    if (!IsRoot()) return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // A state folder of its own, as every user has: a clean keeps its journal there.
        const char* tmp = std::getenv("TMPDIR");
        const std::string state = std::string(tmp && *tmp ? tmp : "/tmp") + "/nobody-state";
        mkdir(state.c_str(), 0700);
        if (chown(state.c_str(), 65534, 65534) != 0) _exit(120);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
            _exit(120);
        int rc = body();
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Shell(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CliPath() {
    const char* dir = std::getenv("TARNWELL_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/tarnwell-cli";
}

CliOutcome RunCli(const std::string& args, const std::string& redirect) {
    CliOutcome r;
    r.status = Shell("LC_ALL=C '" + CliPath() + "' " + args + redirect, &r.out);
    return r;
}

}  // namespace tarnwell::test
