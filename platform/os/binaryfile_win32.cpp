/*
 * Opens a disk file by its path and reads byte ranges from it through one Win32 handle. Open
 * stores the handle only after the file type check; Length and ReadAt then use it until Close or
 * the destructor releases it. A null handle_ means that no file is open. Failed opens and reads
 * leave their reason in error_.
 */
#include "platform/os/binaryfile.h"

#include <windows.h>

namespace tavrel {

BinaryFile::~BinaryFile() { Close(); }

// Windows opens by paths alone.
HeldFolder::HeldFolder(const std::string&) {}
HeldFolder::~HeldFolder() = default;

bool BinaryFile::OpenIn(const HeldFolder&, const std::string&, const std::string& path) { return Open(path); }

bool BinaryFile::Open(const std::string& path) {
    // Closed first, so a failed open leaves no file open rather than the previous one.
    Close();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken before GetFileAttributesA, which can overwrite the thread's last error.
        const auto code = static_cast<int>(GetLastError());
        // A folder refuses the open as access denied; say what it really is.
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Fail(FileError::Kind::Folder);
        return Fail(FileError::Kind::System, code);
    }
    // Pipes, consoles and devices are not MP3 files; reading them could block.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return Fail(FileError::Kind::NotRegular);
    }
    handle_ = h;
    error_ = {};
    return true;
}

std::int64_t BinaryFile::Length() {
    LARGE_INTEGER size;
    if (!handle_) return -1;
    if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) {
        Fail(FileError::Kind::System, static_cast<int>(GetLastError()));
        return -1;
    }
    return size.QuadPart;
}

bool BinaryFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
    if (!handle_) return Fail(FileError::Kind::System, ERROR_INVALID_HANDLE);
    if (offset < 0) return Fail(FileError::Kind::System, ERROR_NEGATIVE_SEEK);
    LARGE_INTEGER pos;
    pos.QuadPart = offset;
    // Positioned on every call, so a read never depends on where the last one ended; ReadFile
    // itself advances the position within the loop.
    if (!SetFilePointerEx(static_cast<HANDLE>(handle_), pos, nullptr, FILE_BEGIN))
        return Fail(FileError::Kind::System, static_cast<int>(GetLastError()));
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so large requests go in pieces: 0x18000000 bytes are read
        // as 0x10000000, then 0x08000000.
        const DWORD want = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        if (!ReadFile(static_cast<HANDLE>(handle_), out, want, &got, nullptr))
            return Fail(FileError::Kind::System, static_cast<int>(GetLastError()));
        if (got == 0) return Fail(FileError::Kind::Short);
        out += got;
        count -= got;
    }
    error_ = {};
    return true;
}

void BinaryFile::Close() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    // Null again, so a second Close, such as the destructor's, does nothing.
    handle_ = nullptr;
}

bool DirectoryExists(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace tavrel
