#include "platform/settings/filereplace.h"

#include <windows.h>

#include "platform/os/systemmessage.h"
#include "platform/os/widepath.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"

namespace tavrel {

using namespace filereplace_detail;

namespace {

using Operation = EIniFileError::Operation;

[[noreturn]] void ThrowError(Operation operation, const std::string& path, DWORD code) {
    throw EIniFileError(operation, path, SystemMessage(static_cast<long>(code)), static_cast<long>(code),
                        ShownSystemMessage(static_cast<long>(code)));
}

// Reads from the handle's position to the end; false (GetLastError() tells why) on a failed read.
bool ReadToEnd(HANDLE h, std::string& text) {
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) return false;
        if (got == 0) return true;
        text.append(buffer, got);
    }
}

// Writes all of `bytes` at the handle's position; 0, or the error.
DWORD WriteAll(HANDLE h, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(h, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) {
            const DWORD error = GetLastError();
            return error ? error : ERROR_WRITE_FAULT;
        }
        done += wrote;
    }
    return 0;
}

// The file by its wide-character name, which reaches a folder of any name, and as messages name
// it (its ANSI form).
struct FileRef {
    const std::wstring& path;
    const std::string& shown;
};

// Reads the whole file; false when it does not exist.
bool ReadWholeFile(const FileRef& file, std::string& text) {
    HANDLE h = CreateFileW(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        ThrowError(Operation::Open, file.shown, error);
    }
    // A pipe or a device would not end, or block the window.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        ThrowError(Operation::Open, file.shown, ERROR_ACCESS_DENIED);
    }
    // Room for the whole file at once: a text grown by doubling would cost up to three times its size.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size)) text.reserve(static_cast<std::size_t>(size.QuadPart) + 1);
    if (!ReadToEnd(h, text)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        ThrowError(Operation::Open, file.shown, error);
    }
    CloseHandle(h);
    return true;
}

// Rewrites the file where it stands, for a file whose folder takes no new file.
void WriteInPlace(const FileRef& file, const FileContents& contents) {
    HANDLE h = CreateFileW(file.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) ThrowError(Operation::Create, file.shown, GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        ThrowError(Operation::Create, file.shown, error);
    }
    const auto seek = [h](std::uint64_t offset) -> long {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ? 0 : static_cast<long>(GetLastError());
    };
    const long error = RewriteInPlace(
        static_cast<std::uint64_t>(size.QuadPart), contents,
        [&](std::string_view bytes, std::uint64_t offset) -> long {
            if (const long e = seek(offset)) return e;
            return static_cast<long>(WriteAll(h, bytes));
        },
        [&](std::uint64_t length) -> long {
            if (const long e = seek(length)) return e;
            return SetEndOfFile(h) ? 0 : static_cast<long>(GetLastError());
        },
        [&]() -> long { return FlushFileBuffers(h) ? 0 : static_cast<long>(GetLastError()); });
    CloseHandle(h);
    if (error) ThrowError(Operation::Create, file.shown, static_cast<DWORD>(error));
}

void WriteWholeFile(const FileRef& file, const FileContents& contents) {
    const wchar_t* path = file.path.c_str();
    const DWORD attributes = GetFileAttributesW(path);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        // Replacing by rename would succeed over a read-only file; the user marked it so.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
            ThrowError(Operation::Create, file.shown, ERROR_ACCESS_DENIED);
        // Nor is a file replaced that this user may not write, or that another program holds
        // open without sharing it.
        HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) ThrowError(Operation::Create, file.shown, GetLastError());
        CloseHandle(h);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        ThrowError(Operation::Create, file.shown, GetLastError());
    }
    std::wstring folder = WideFolderOf(file.path);
    if (folder.empty()) folder = L".";
    wchar_t temp[MAX_PATH];
    if (!GetTempFileNameW(folder.c_str(), L"tav", 0, temp)) {
        const DWORD error = GetLastError();
        // A file that can be written in a folder that takes no new file: write it where it is.
        if (exists && error == ERROR_ACCESS_DENIED) return WriteInPlace(file, contents);
        ThrowError(Operation::Create, file.shown, error);
    }
    // Made by GetTempFileNameW, which on some systems gives a name also where it could not make
    // the file (a write-protected medium): made here then, so that the error is the system's
    // reason and not a missing file.
    HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileW(temp);
        ThrowError(Operation::Create, file.shown, error);
    }
    DWORD error = static_cast<DWORD>(
        contents.WriteTo([h](std::string_view piece) -> long { return static_cast<long>(WriteAll(h, piece)); }));
    if (!error && !FlushFileBuffers(h)) error = GetLastError();
    CloseHandle(h);
    if (error) {
        DeleteFileW(temp);
        ThrowError(Operation::Create, file.shown, error);
    }
    // ReplaceFile gives the new file the old one's security descriptor (owner and access
    // rights) and attributes.
    const bool replaced = exists ? ::ReplaceFileW(path, temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                                 : MoveFileExW(temp, path, MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) {
        error = GetLastError();
        DeleteFileW(temp);
        if (exists && error == ERROR_ACCESS_DENIED) return WriteInPlace(file, contents);
        ThrowError(Operation::Create, file.shown, error);
    }
    // Hidden, system and the like, also where ReplaceFile leaves them behind.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
    if (exists && (attributes & kSettable) != (GetFileAttributesW(path) & kSettable))
        SetFileAttributesW(path, (attributes & kSettable) ? attributes & kSettable : FILE_ATTRIBUTE_NORMAL);
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, const std::string& shown, std::string& text) {
    return ReadWholeFile(FileRef{path, shown}, text);
}

void WriteWholeFile(const std::wstring& path, const std::string& shown, const FileContents& contents) {
    // A file without a name has no folder: the temporary file would go to the working folder,
    // which never holds the settings.
    if (path.empty()) ThrowError(Operation::Create, shown, ERROR_PATH_NOT_FOUND);
    WriteWholeFile(FileRef{path, shown}, contents);
}

}  // namespace tavrel
