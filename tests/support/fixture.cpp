/*
 * Test helpers that build and inspect file trees, turn UTF-8 '/' paths into std::filesystem paths
 * and back, and run tarnwell-cli or helper processes, with a POSIX body and a Windows body
 * wherever the system matters. Filesystem calls go through FsPath and FromFsPath so that names
 * stay UTF-8 on every system. MakeDir, WriteFile and MakeLink first create any missing parents
 * through Parent. HeldFile, RunAsNobody and RunCli start a child, then wait on a one-byte
 * handshake, an exit status or a drained pipe before returning.
 */
#include "support/fixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace tarnwell::test {

namespace fs = std::filesystem;

// The bytes are reinterpreted as char8_t, so std::filesystem reads them as UTF-8 rather than in
// the narrow system encoding.
fs::path FsPath(const std::string& path) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

// generic_u8string gives '/' between names and UTF-8 bytes, which are copied unchanged into a
// plain std::string.
std::string FromFsPath(const fs::path& path) {
    const std::u8string s = path.generic_u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

namespace {
// Gives an empty string for a name with no '/' and for a child of the root ("/a" gives ""), which
// ends MakeDir's recursion; "/x/y" gives "/x".
std::string Parent(const std::string& p) {
    auto at = p.rfind('/');
    return at == std::string::npos || at == 0 ? std::string() : p.substr(0, at);
}

std::string TempBase() {
#ifdef _WIN32
    std::string base = FromFsPath(fs::temp_directory_path());
    while (base.size() > 3 && base.back() == '/') base.pop_back();
    return base;
#else
    // An empty TMPDIR counts as unset.
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
#endif
}
}  // namespace

TempDir::TempDir() : TempDir(TempBase()) {}

// No normalisation happens: "a/b" gives path_ + "/a/b", and an empty rel gives path_ + "/".
std::string TempDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnv(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes it
#else
    unsetenv(name);
#endif
}

void MakeDir(const std::string& path) {
    // Recursion creates the parents top down. It stops at the empty parent or at any entry that
    // exists, including a file or a dangling link, which is left as it is without an error.
    if (path.empty() || Exists(path)) return;
    MakeDir(Parent(path));
#ifdef _WIN32
    std::error_code ec;
    // create_directory returns false without an error code when the folder already exists, and
    // that case is accepted.
    if (!fs::create_directory(FsPath(path), ec) && ec) throw std::runtime_error("mkdir " + path);
#else
    // EEXIST is tolerated so that a folder made in the meantime does not fail the call.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
#endif
}

void WriteFile(const std::string& path, std::string_view data) {
    MakeDir(Parent(path));
    // trunc replaces any earlier content, and binary keeps Windows from translating newlines.
    std::ofstream f(FsPath(path), std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void MakeLink(const std::string& target, const std::string& linkPath) {
    MakeDir(Parent(linkPath));
#ifdef _WIN32
    // libstdc++ makes none on Windows: the system's call, a folder's link marked so.
    std::error_code ec;
    // A folder target needs the directory flag. A target that is not there, or is not a folder,
    // gets a file link.
    const DWORD flags = (fs::is_directory(FsPath(target), ec) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                        0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    std::wstring to = FsPath(target).wstring();
    // The target is stored as given, so its separators are turned into backslashes first.
    for (wchar_t& c : to)
        if (c == L'/') c = L'\\';
    // Success is checked twice, by the call's result and by a link now being there, because the
    // header notes a system that reports a link it never made.
    if (!CreateSymbolicLinkW(FsPath(linkPath).wstring().c_str(), to.c_str(), flags) ||
        !fs::is_symlink(fs::symlink_status(FsPath(linkPath), ec)))
        throw std::runtime_error("symlink " + linkPath + ": not made");
#else
    if (symlink(target.c_str(), linkPath.c_str()) != 0) throw std::runtime_error("symlink " + linkPath);
#endif
}

bool CanMakeLinks() {
    // Probed once per process in a throwaway folder, with a link to a missing target; the result
    // stays in a function-local static.
    static const bool can = [] {
        TempDir dir;
        return MakeLinkIfPossible(dir / "nowhere", dir / "link");
    }();
    return can;
}

bool MakeLinkIfPossible(const std::string& target, const std::string& linkPath) {
#ifdef _WIN32
    // On Windows a failed link is reported as false; on POSIX the exception from MakeLink reaches
    // the caller.
    try {
        MakeLink(target, linkPath);
        return true;
    } catch (const std::exception&) {
        return false;
    }
#else
    MakeLink(target, linkPath);
    return true;
#endif
}

void RemoveAll(const std::string& path) {
    std::error_code ec;
    // The error code swallows every failure, so a missing path is no error.
    fs::remove_all(FsPath(path), ec);
}

void MakeHardLink(const std::string& existing, const std::string& newName) {
    std::error_code ec;
    fs::create_hard_link(FsPath(existing), FsPath(newName), ec);
    if (ec) throw std::runtime_error("link " + newName + ": " + ec.message());
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream f(FsPath(path), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string ListNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error stops the loop, so a missing folder gives "".
    for (const auto& entry : fs::directory_iterator(FsPath(folder), ec))
        names.push_back(FromFsPath(entry.path().filename()));
    // Bytewise sorting makes the output independent of directory order: names "b" and "a" give
    // "a\nb\n".
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += name + "\n";
    return out;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status is used so that a dangling link still counts as existing.
    return fs::exists(fs::symlink_status(FsPath(path), ec));
}

int64_t NowNs() {
    // This reads the wall clock, the same epoch that SetModifiedNs expects.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Example: a 'b c'd gives ["a", "b cd"]. The quoted text and the following d join into one word,
// and '' alone gives one empty word, because a quote sets inWord.
std::vector<std::string> ShellWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos) throw std::invalid_argument("unclosed quote");
            word.append(line.substr(i + 1, end - i - 1));
            i = end;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string CliPath() {
    const char* dir = std::getenv("TARNWELL_BUILD_DIR");
    // When TARNWELL_BUILD_DIR is unset, the program is looked for in the current folder.
    const std::string built = std::string(dir ? dir : ".") + "/tarnwell-cli" + kProgramSuffix;
#ifdef _WIN32
    // filters.dat lives beside the program on Windows: each test process runs a
    // copy of its own, so that no test sees a catalogue another one changed.
    static const std::string copy = [&] {
        // Falls back to the built program when TMP is unset, the program is missing or the copy
        // fails. The copy is made only once per process.
        const char* temp = std::getenv("TMP");
        if (!temp || !Exists(built)) return built;
        const std::string folder = FromFsPath(FsPath(temp)) + "/program";
        std::error_code ec;
        fs::create_directories(FsPath(folder), ec);
        const std::string to = folder + "/tarnwell-cli" + kProgramSuffix;
        fs::copy_file(FsPath(built), FsPath(to), fs::copy_options::overwrite_existing, ec);
        return ec ? built : to;
    }();
    return copy;
#else
    return built;
#endif
}

#ifdef _WIN32

TempDir::TempDir(const std::string& base) {
    std::random_device seed;
    std::mt19937 pick(seed());
    // Tries up to 100 random names "tw.N" with N below 1000000. create_directory returns false for
    // a name that is taken, so a clash simply tries the next pick.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::string tried = base + "/tw." + std::to_string(pick() % 1000000);
        std::error_code ec;
        if (fs::create_directory(FsPath(tried), ec)) path_ = tried;
    }
    if (path_.empty()) throw std::runtime_error("cannot make a folder in " + base);
}

TempDir::~TempDir() {
    // A read-only file would stop remove_all.
    std::error_code ec;
    // Attributes are reset on everything below path_. An error ends the walk, and remove_all's own
    // errors are ignored.
    for (auto it = fs::recursive_directory_iterator(FsPath(path_), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(FsPath(path_), ec);
}

void SetModifiedNs(const std::string& path, int64_t ns) {
    HANDLE h = CreateFileW(FsPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("open " + path);
    // FILETIME counts 100 ns since 1601.
    const int64_t ticks = ns / 100 + int64_t{116444736000000000};
    // The 64-bit tick count is split into its low and high 32-bit halves.
    const FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Only the last-write time changes; the creation and access times are passed as null and stay
    // as they are.
    const bool ok = SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
    if (!ok) throw std::runtime_error("SetFileTime " + path);
}

// tests/holder.exe holds the file (support/holder.cpp); it says when it does.
HeldFile::HeldFile(const std::string& path, How how) {
    const char* dir = std::getenv("TARNWELL_BUILD_DIR");
    std::wstring line = L"\"" + FsPath(std::string(dir ? dir : ".") + "/tests/holder.exe").wstring() + L"\" " +
                        (how == How::kReading ? L"read" : how == How::kWriting ? L"write" : L"map") + L" \"" +
                        FsPath(path).wstring() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    // Only the write end is inherited by the child; the parent keeps the read end to itself.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdInput = start.hStdError = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION child{};
    const bool started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &start, &child);
    // With the parent's copy of the write end closed, ReadFile fails instead of blocking if the
    // holder exits without writing.
    CloseHandle(writeEnd);
    char said = 0;
    DWORD got = 0;
    // Only a '+' sets pid_. Any other answer kills the child and waits for it, so pid_ stays 0 and
    // no holder lingers.
    if (started && ::ReadFile(readEnd, &said, 1, &got, nullptr) && got == 1 && said == '+') {
        pid_ = static_cast<int>(child.dwProcessId);
    } else if (started) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    CloseHandle(readEnd);
    if (started) {
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
}

HeldFile::~HeldFile() {
    // A pid_ of 0 means no holder was started or kept.
    if (pid_ <= 0) return;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid_))) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
}

bool IsRoot() { return false; }
// Wine is recognised by the wine_get_version export of its ntdll.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

int RunAsNobody(const std::function<int()>&) { return -1; }

int Shell(const std::string& command, std::string* out) {
    // cmd.exe drops the outer quotes of a command line that starts with one.
    std::string line = "\"";
    line += command;
    line += '"';
    FILE* p = _popen(line.c_str(), "rb");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // On Windows the _pclose status is returned as it is, not decoded.
    const int status = _pclose(p);
    if (out) *out = text;
    return status;
}

CliOutcome RunCli(const std::string& args, const std::string& redirect) {
    CliOutcome r;
    // Built step by step: GCC 12 warns falsely (-Wrestrict) on "..." + string.
    std::string command = "\"";
    command += CliPath();
    command += "\" ";
    command += args;
    command += redirect;
    r.status = Shell(command, &r.out);
    return r;
}

namespace {

// The quoting CommandLineToArgvW undoes: backslashes are literal except before a
// quote, where they and the quote are escaped.
std::wstring QuotedArgument(const std::wstring& arg) {
    // A non-empty argument without blanks or quotes passes unchanged. An empty one becomes "" so
    // that it still counts as an argument.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
        } else {
            out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
        }
        out += c;
    }
    out.append(slashes, L'\\');
    return out + L"\"";
}

}  // namespace

CliOutcome RunCli(const std::vector<std::string>& args, Errors errors, const std::string& folder) {
    CliOutcome r{-1, {}};
    // make_preferred gives the program path backslashes.
    std::wstring line = QuotedArgument(FsPath(CliPath()).make_preferred().wstring());
    for (const std::string& a : args) line += L" " + QuotedArgument(FsPath(a).wstring());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return r;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // NUL is opened inheritable so the child can use it as stdin and, when errors are dropped, as
    // stderr.
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = null;
    start.hStdOutput = writeEnd;
    start.hStdError = errors == Errors::kMerged ? writeEnd : null;
    PROCESS_INFORMATION child{};
    const bool started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.empty() ? nullptr : FsPath(folder).make_preferred().c_str(), &start, &child);
    // After this the parent holds only the read end.
    CloseHandle(writeEnd);
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    if (started) {
        // Read until the program has ended and the pipe is drained, not until the
        // pipe's end: a helper Wine starts for the shell (the Recycle Bin) keeps
        // the program's stderr open long after it.
        char buf[4096];
        for (bool ended = false;;) {
            DWORD ready = 0, got = 0;
            // A failed peek, such as on a broken pipe, ends the loop.
            if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &ready, nullptr)) break;
            if (ready > 0) {
                if (!::ReadFile(readEnd, buf, std::min<DWORD>(ready, sizeof buf), &got, nullptr)) break;
                r.out.append(buf, got);
            } else if (ended) {
                break;
            } else {
                // The loop polls every 10 ms. Once the child has ended, it keeps reading while
                // bytes are ready and stops at the first empty peek.
                ended = WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0;
            }
        }
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 0;
        // status stays -1 if the process was not started or its exit code cannot be read.
        if (GetExitCodeProcess(child.hProcess, &code)) r.status = static_cast<int>(code);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
    CloseHandle(readEnd);
    return r;
}

#else

namespace {
// waitpid is retried on EINTR so that the killed child is always reaped.
void KillAndWait(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}
}  // namespace

TempDir::TempDir(const std::string& base) {
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
    std::string tmpl = base + "/tw.XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // chmod lets rm enter folders a test made read-only, and chattr clears the immutable and
    // append-only flags. Each step's errors are silenced, and the overall status is ignored.
    std::string cmd = "chmod -R u+rwX '" + path_ + "' 2>/dev/null; chattr -R -i -a '" + path_ +
                      "' >/dev/null 2>&1; rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
}

void SetModifiedNs(const std::string& path, int64_t ns) {
    // UTIME_OMIT leaves the access time alone. The ns value is split into seconds and nanoseconds,
    // so 1500000000 gives {1, 500000000}.
    const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

HeldFile::HeldFile(const std::string& path, How how) {
    int ready[2];
    if (pipe(ready) != 0) return;
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    if (pid == 0) {
        close(ready[0]);
        // The child is named so that tests can find it by name.
        prctl(PR_SET_NAME, "holder");
        // A process that changed its user without exec (RunAsNobody) is not
        // dumpable, and then even its own user may not look into it; a program
        // started the usual way is.
        prctl(PR_SET_DUMPABLE, 1);
        int fd = open(path.c_str(), how == How::kWriting ? O_WRONLY : O_RDONLY);
        bool holding = fd >= 0;
        // One byte is mapped and the descriptor is closed, so only the mapping keeps the file
        // held.
        if (holding && how == How::kMappedOnly) {
            holding = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
            close(fd);
        }
        char said = holding ? '+' : '-';
        // The child leaves when it cannot report or is not holding the file.
        if (write(ready[1], &said, 1) != 1 || !holding) _exit(1);
        // The child sleeps until it is killed; pause returns only after a handled signal.
        for (;;) pause();
    }
    // With the write end closed here, read returns 0 if the child dies before writing, and said
    // stays 0.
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
bool UnderWine() { return false; }

// The 65534 IDs are used directly.
int RunAsNobody(const std::function<int()>& body) {
    if (!IsRoot()) return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // A state folder of its own, as every user has: a clean keeps its journal there.
        const char* tmp = std::getenv("TMPDIR");
        const std::string state = std::string(tmp && *tmp ? tmp : "/tmp") + "/nobody-state";
        // Any mkdir error, such as the folder already existing from an earlier run, is ignored;
        // only chown's failure ends the child, with 120.
        mkdir(state.c_str(), 0700);
        if (chown(state.c_str(), 65534, 65534) != 0) _exit(120);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        // Groups and gid are dropped before uid, because once the uid leaves root the process can
        // no longer change them.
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
    // A death by signal maps to 128 plus the signal, as shells report it: SIGKILL (9) gives 137.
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
    // -1 covers both a failed popen and a shell that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CliOutcome RunCli(const std::string& args, const std::string& redirect) {
    CliOutcome r;
    // args are appended as they are, so callers quote them; only the program path is single-quoted
    // here.
    r.status = Shell("LC_ALL=C '" + CliPath() + "' " + args + redirect, &r.out);
    return r;
}

CliOutcome RunCli(const std::vector<std::string>& args, Errors errors, const std::string& folder) {
    // Each single quote becomes '\'', so it's is passed as 'it'\''s'.
    auto quote = [](const std::string& s) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    // With &&, the program runs only if the cd succeeds.
    std::string command = folder.empty() ? std::string() : "cd " + quote(folder) + " && ";
    command += "LC_ALL=C " + quote(CliPath());
    for (const std::string& a : args) command += " " + quote(a);
    // stdin comes from /dev/null, so the program cannot wait on terminal input.
    command += errors == Errors::kMerged ? " </dev/null 2>&1" : " </dev/null 2>/dev/null";
    CliOutcome r;
    r.status = Shell(command, &r.out);
    return r;
}

#endif

}  // namespace tarnwell::test
