#pragma once
// Small helpers for tests that build file trees at test time. Everything lives
// under $TMPDIR, which the test runner points into a throw-away folder.
#include <functional>
#include <string>
#include <string_view>

namespace tarnwell::test {

// A fresh folder, removed with everything in it (write bits restored first):
// in $TMPDIR, or in `base` (such as /dev/shm, for a second file system).
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view rel) const;

private:
    std::string path_;
};

// Creates parents as needed.
void WriteFile(const std::string& path, std::string_view data = {});
void MakeDir(const std::string& path);
void MakeLink(const std::string& target, const std::string& linkPath);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);  // lstat succeeds

bool IsRoot();
// Runs `body` in a child process as uid/gid 65534 with no supplementary groups and
// returns its exit status (0 = success). Only for root; others get -1.
int RunAsNobody(const std::function<int()>& body);

// Runs a shell command, returns its exit status; output in `out` when given.
int Shell(const std::string& command, std::string* out = nullptr);

// The built tarnwell-cli, and one run of it in the C locale: `args` are already
// quoted for the shell, `redirect` says where stdin and stderr go.
std::string CliPath();
struct CliOutcome {
    int status;
    std::string out;
};
CliOutcome RunCli(const std::string& args, const std::string& redirect = " 2>/dev/null");

}  // namespace tarnwell::test
