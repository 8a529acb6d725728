#include "platform/recycle_bin.h"

#include "platform/win32.h"  // windows.h before the shell's headers

#include <shellapi.h>
#include <shobjidl.h>

#include <atomic>
#include <cerrno>

#include "platform/error.h"

namespace tarnwell::platform {

using win32::ErrnoOf;
using win32::Wide;

std::optional<RecycleBinContents> QueryRecycleBin() {
    SHQUERYRBINFO info{};
    info.cbSize = sizeof info;
    const HRESULT hr = SHQueryRecycleBinW(nullptr, &info);
    if (FAILED(hr)) {
        errno = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? ErrnoOf(HRESULT_CODE(hr)) : EIO;
        return std::nullopt;
    }
    RecycleBinContents contents;
    contents.items = info.i64NumItems < 0 ? 0 : static_cast<uint64_t>(info.i64NumItems);
    contents.bytes = info.i64Size < 0 ? 0 : static_cast<uint64_t>(info.i64Size);
    return contents;
}

int EmptyRecycleBin() {
    const HRESULT hr = SHEmptyRecycleBinW(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
    // An empty bin answers E_UNEXPECTED on some versions: nothing was left to do.
    if (SUCCEEDED(hr) || hr == E_UNEXPECTED) return 0;
    return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? ErrnoOf(HRESULT_CODE(hr)) : EIO;
}

namespace {

// The shell takes plain DOS paths ("C:\Temp\a.tmp"), no long-path prefix.
std::wstring ShellPath(const std::string& path) {
    std::wstring out = Wide(path);
    for (wchar_t& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

bool IsFile(HANDLE h, const FileId& expected) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    const uint64_t ino = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return info.dwVolumeSerialNumber == expected.dev && ino == expected.ino;
}

// The entry at `path` itself (a link as the link), opened with `access` and
// `share` when it is the file `expected`; else INVALID_HANDLE_VALUE with `err`
// set: ENOENT, ESTALE (another file), EBUSY (held by another program), ...
HANDLE OpenChecked(const std::wstring& path, DWORD access, DWORD share, const FileId& expected, int& err) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        err = why == ERROR_PATH_NOT_FOUND ? ENOENT : ErrnoOf(why);
        return h;
    }
    if (!IsFile(h, expected)) {
        CloseHandle(h);
        err = ESTALE;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Refuses, before it happens, every deletion that would not go to the bin: the
// shell tells in PreDeleteItem whether the item will be recycled.
class RecycleOnly final : public IFileOperationProgressSink {
public:
    explicit RecycleOnly(const FileId& expected) : expected_(expected) {}
    bool refused = false;
    bool swapped = false;
    HRESULT result = S_OK;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IFileOperationProgressSink) {
            *out = static_cast<IFileOperationProgressSink*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the caller's stack for the one operation.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
        if (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) return S_OK;
        refused = true;
        return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    }
    HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT hr, IShellItem* inBin) override {
        result = hr;
        // What reached the bin is the file checked (a rename keeps its identity);
        // anything else was slipped in under its name meanwhile and stays in the bin.
        PWSTR binPath = nullptr;
        if (SUCCEEDED(hr) && inBin && SUCCEEDED(inBin->GetDisplayName(SIGDN_FILESYSPATH, &binPath))) {
            int err = 0;
            HANDLE h = OpenChecked(binPath, 0, kShareAll, expected_, err);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            swapped = err == ESTALE;
            CoTaskMemFree(binPath);
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT, IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

private:
    FileId expected_;
};

constexpr int kNotTried = -2;

// The shell's file operation object where it can delete items (Vista on). Its
// sink refuses what would not be recycled. kNotTried where it cannot (Wine).
int SendByFileOperation(const std::wstring& path, const FileId& expected) {
    // Checked once more right before the shell takes the name; what the shell then
    // moved is checked again in the sink.
    int err = 0;
    HANDLE file = OpenChecked(path, FILE_READ_ATTRIBUTES, kShareAll, expected, err);
    if (file == INVALID_HANDLE_VALUE) return err;
    CloseHandle(file);
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) return kNotTried;
    err = kNotTried;
    IFileOperation* op = nullptr;
    IShellItem* item = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&op))) &&
        SUCCEEDED(op->SetOperationFlags(FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT |
                                        FOFX_RECYCLEONDELETE | FOFX_EARLYFAILURE))) {
        const HRESULT made = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item));
        RecycleOnly sink(expected);
        if (FAILED(made)) {
            err = HRESULT_FACILITY(made) == FACILITY_WIN32 ? ErrnoOf(HRESULT_CODE(made)) : ENOENT;
        } else if (op->DeleteItem(item, &sink) == S_OK) {
            const HRESULT done = op->PerformOperations();
            BOOL aborted = FALSE;
            op->GetAnyOperationsAborted(&aborted);
            if (sink.refused) {
                err = ENOTSUP;
            } else if (FAILED(done) || FAILED(sink.result) || aborted) {
                const HRESULT why = FAILED(sink.result) ? sink.result : done;
                err = HRESULT_FACILITY(why) == FACILITY_WIN32 ? ErrnoOf(HRESULT_CODE(why)) : EIO;
            } else {
                err = sink.swapped ? kAnotherFileSent : 0;
            }
        }
    }
    if (item) item->Release();
    if (op) op->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    return err;
}

// SHFileOperationW with the flags that send to the bin. Where the bin does not
// take the file, this shell deletes it for good instead, without asking (Wine, and
// Windows with FOF_NOCONFIRMATION). So the file is made read-only for the send,
// through a handle on the very file checked: a read-only file cannot be deleted,
// but it can be moved, which is what the bin does. Its attributes are given back
// through the same handle, wherever the file is then. A second handle shares all
// but reading meanwhile: the bin's move goes, while a copy of the file into the
// bin (Wine's way across file systems, which then fails to delete the original)
// cannot start and leave a stray copy behind.
int SendByShFileOperation(const std::wstring& path, const FileId& expected) {
    int err = 0;
    HANDLE file = OpenChecked(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, expected, err);
    if (file == INVALID_HANDLE_VALUE) return err;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        err = ErrnoOf(GetLastError());
        CloseHandle(file);
        return err;
    }
    const DWORD attributes = basic.FileAttributes;
    const bool guarded = !(attributes & FILE_ATTRIBUTE_READONLY);
    if (guarded) {
        basic.FileAttributes = attributes | FILE_ATTRIBUTE_READONLY;
        if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
            err = ErrnoOf(GetLastError());
            CloseHandle(file);
            return err;
        }
    }
    HANDLE noCopy = OpenChecked(path, FILE_READ_DATA, FILE_SHARE_WRITE | FILE_SHARE_DELETE, expected, err);
    if (noCopy == INVALID_HANDLE_VALUE) {
        if (guarded) {
            basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
        }
        CloseHandle(file);
        return err;
    }
    std::wstring list = path;
    list.push_back(L'\0');  // the list's end; c_str() adds the second NUL
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
    CloseHandle(noCopy);
    if (guarded) {
        basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
    CloseHandle(file);
    // The file checked is still under its name: the bin did not take it, and it
    // could not be deleted. Otherwise it was moved, which only the bin does here.
    HANDLE stayed = OpenChecked(path, FILE_READ_ATTRIBUTES, kShareAll, expected, err);
    if (stayed == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(stayed);
    return ENOTSUP;
}

}  // namespace

int SendToRecycleBin(const std::string& path, const FileId& expected) {
    const std::wstring shellPath = ShellPath(path);
    // Both shell routes work within MAX_PATH; a longer path is not theirs to take.
    if (shellPath.size() >= MAX_PATH) return ENOTSUP;
    // Asked once per process: a shell without the object's deletion stays so.
    static std::atomic<bool> fileOperationWorks{true};
    if (fileOperationWorks.load(std::memory_order_relaxed)) {
        const int sent = SendByFileOperation(shellPath, expected);
        if (sent != kNotTried) return sent;
        fileOperationWorks.store(false, std::memory_order_relaxed);
    }
    return SendByShFileOperation(shellPath, expected);
}

}  // namespace tarnwell::platform
