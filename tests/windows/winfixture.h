// Real files and folders through the ANSI Win32 calls, so that names travel as code page 932
// bytes exactly as the program's own paths do.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrel::testing {

// Code page 932 bytes of characters whose second byte is 0x5C ("\").
inline const std::string kHyou = "\x95\x5C";  // 表
inline const std::string kSo = "\x83\x5C";    // ソ

// The whole of an opened file, written or read; the handle is closed. The A forms take names in
// the ANSI code page, the W forms any name.
inline bool WriteAndClose(HANDLE h, const std::string& bytes) {
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(h);
    return ok && wrote == bytes.size();
}

inline std::string ReadAndClose(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    return WriteAndClose(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr), bytes);
}

inline bool WriteWide(const std::wstring& path, const std::string& bytes) {
    return WriteAndClose(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr), bytes);
}

inline std::string ReadFileBytes(const std::string& path) {
    return ReadAndClose(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

inline std::string ReadWide(const std::wstring& path) {
    return ReadAndClose(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The names in `folder` (no "." or ".."), in the order FindFirstFileA gives them.
inline std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return names;
}

// Runs a command line to its end and returns its exit code and what it wrote to standard output.
struct ProcessResult {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
};
// Starts a command line with its standard output on a pipe whose read end is returned beside the
// process (either is nullptr when it could not be made). The caller closes both.
struct PipedProcess {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
};
inline PipedProcess StartWithPipedOutput(std::string commandLine) {
    PipedProcess piped;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&piped.output, &writeEnd, &inherit, 0)) return piped;
    SetHandleInformation(piped.output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        piped.process = info.hProcess;
        CloseHandle(info.hThread);
    }
    CloseHandle(writeEnd);  // the pipe ends when the process does
    return piped;
}

inline ProcessResult RunAndCapture(std::string commandLine) {
    ProcessResult result;
    const PipedProcess piped = StartWithPipedOutput(std::move(commandLine));
    if (piped.process) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(piped.output, buffer, sizeof buffer, &got, nullptr) && got > 0) result.out.append(buffer, got);
        WaitForSingleObject(piped.process, INFINITE);
        GetExitCodeProcess(piped.process, &result.exitCode);
        CloseHandle(piped.process);
    }
    if (piped.output) CloseHandle(piped.output);
    return result;
}

// The folder of the running executable, where the build puts the helper programs a test runs.
inline std::string ExecutableFolder() {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    // Scanned forwards: a double-byte character's second byte may be 0x5C.
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
            ++i;
        } else if (path[i] == '\\') {
            last = i;
        }
    }
    return path.substr(0, last + 1);
}

// The system's own text for an error code, as FormatMessageA gives it, without the line end.
inline std::string SystemErrorText(DWORD code) {
    char buffer[1024] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  buffer, sizeof buffer, nullptr);
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' '))
        --length;
    return std::string(buffer, length);
}

}  // namespace tavrel::testing
