// holder.exe read|write|map PATH: holds PATH open for reading, open for writing, or
// mapped with its handle closed, until it is ended. It writes "+" to its output
// once it holds the file ("-" when it could not). HeldFile starts it on Windows.
#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) return 2;
    const std::wstring how = argv[1];
    const bool writing = how == L"write";
    HANDLE file = CreateFileW(argv[2], writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool holding = file != INVALID_HANDLE_VALUE;
    if (holding && how == L"map") {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        holding = mapping && MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 1) != nullptr;
        if (mapping) CloseHandle(mapping);
        CloseHandle(file);
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), holding ? "+" : "-", 1, &written, nullptr);
    if (!holding) return 1;
    Sleep(INFINITE);
    return 0;
}
