#pragma once
// Small helpers for tests that build file trees at test time. Everything lives
// under $TMPDIR, which the test runner points into a throw-away folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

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

// Test paths are UTF-8 with '/' between names on every system; these convert
// them to and from std::filesystem's.
std::filesystem::path FsPath(const std::string& path);
std::string FromFsPath(const std::filesystem::path& path);

// The environment, on every system; the variables that say where the home, the
// settings (config), the data such as filters.dat, and the state such as the
// journal live.
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);
#ifdef _WIN32
inline constexpr const char* kHomeVariable = "USERPROFILE";
inline constexpr const char* kConfigHomeVariable = "APPDATA";
inline constexpr const char* kDataHomeVariable = "APPDATA";
inline constexpr const char* kStateHomeVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kHomeVariable = "HOME";
inline constexpr const char* kConfigHomeVariable = "XDG_CONFIG_HOME";
inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
inline constexpr const char* kStateHomeVariable = "XDG_STATE_HOME";
#endif

// Creates parents as needed.
void WriteFile(const std::string& path, std::string_view data = {});
void MakeDir(const std::string& path);
// Removes a file or a folder with everything in it; no error when it is not there.
void RemoveAll(const std::string& path);
void MakeLink(const std::string& target, const std::string& linkPath);
// Whether symbolic links can be made here (Wine 8 says it made one and makes none).
bool CanMakeLinks();
#define TARNWELL_SKIP_WITHOUT_LINKS()                 \
    if (!::tarnwell::test::CanMakeLinks())            \
    GTEST_SKIP() << "symbolic links cannot be made here (Wine 8 does not make them)"
void MakeHardLink(const std::string& existing, const std::string& newName);
// The same where the system makes links: false on Windows when it cannot (Wine
// makes none, Windows only with the right to); elsewhere a failure throws.
bool MakeLinkIfPossible(const std::string& target, const std::string& linkPath);
std::string ReadFile(const std::string& path);
// The names in a folder, hidden ones too, sorted, each ended by "\n" (as `ls -A`).
std::string ListNames(const std::string& folder);
bool Exists(const std::string& path);  // lstat succeeds

// Sets the modification time of `path` (a link itself, not followed): ns since 1970.
void SetModifiedNs(const std::string& path, int64_t ns);
// Now, in ns since 1970, for times set relative to it.
int64_t NowNs();
constexpr int64_t kHourNs = int64_t{3600} * 1000000000;
constexpr int64_t kDayNs = 24 * kHourNs;

// A child process named "holder" (tests/holder.exe on Windows) that holds `path` until this goes (it is killed
// then): open for reading, open for writing, or mapped with its descriptor closed.
// Holding from construction on; pid() is 0 when the child could not do it.
class HeldFile {
public:
    enum class How { kReading, kWriting, kMappedOnly };
    HeldFile(const std::string& path, How how);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    int pid() const { return pid_; }

private:
    int pid_ = 0;
};

bool IsRoot();  // never on Windows
// Whether this is a Windows program running under Wine; never on Linux.
bool UnderWine();
// Runs `body` in a child process as uid/gid 65534 with no supplementary groups and
// returns its exit status (0 = success). Only for root; others get -1.
int RunAsNobody(const std::function<int()>& body);

// Checks made in a child process (RunAsNobody, a private mount namespace), where
// GoogleTest's assertions do not reach the parent: each one that fails is printed
// with what it compared, and Status() is the child's exit status (0 when all held).
class ChildChecks {
public:
    template <typename A, typename B>
    void Equal(const A& actual, const B& expected, const std::string& what) {
        if (actual == expected) return;
        failed_ = true;
        std::cerr << "check failed: " << what << ": got " << Shown(actual) << ", expected " << Shown(expected) << "\n";
    }
    void True(bool ok, const std::string& what) { Equal(ok, true, what); }
    int Status() const { return failed_ ? 1 : 0; }

private:
    template <typename T>
    static auto Shown(const T& v) {
        if constexpr (std::is_enum_v<T>) return static_cast<long long>(v);
        else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
        else return v;
    }
    bool failed_ = false;
};

// Runs a command with the system's shell (sh, or cmd.exe on Windows), returns its
// exit status; output in `out` when given.
int Shell(const std::string& command, std::string* out = nullptr);

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

#ifdef _WIN32
inline constexpr const char* kProgramSuffix = ".exe";
inline constexpr const char* kNoErrors = " 2>NUL";
#else
inline constexpr const char* kProgramSuffix = "";
inline constexpr const char* kNoErrors = " 2>/dev/null";
#endif

// The built tarnwell-cli, and one run of it (in the C locale on POSIX): `args` are
// already quoted for the shell, `redirect` says where stdin and stderr go.
std::string CliPath();
struct CliOutcome {
    int status;
    std::string out;
};
CliOutcome RunCli(const std::string& args, const std::string& redirect = kNoErrors);

// One run of tarnwell-cli with these arguments, no shell between (in the C locale
// on POSIX), stdin the null device; stderr dropped or after stdout in `out`; run
// in `folder` when one is given.
enum class Errors { kDropped, kMerged };
CliOutcome RunCli(const std::vector<std::string>& args, Errors errors = Errors::kDropped,
                  const std::string& folder = {});
// The words of an argument line written as for sh: blanks part them, '...' keeps
// everything inside as it is; no other quoting, no expansion.
std::vector<std::string> ShellWords(std::string_view line);

}  // namespace tarnwell::test
