// Read-only, binary, shared access to one file, as the tag reader needs it.
//
// Anything that is not a regular file (a folder, a FIFO, a device, a socket) fails to open, so an
// open never blocks. Sizes and offsets are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel {

// Why a call on a file failed.
struct FileError {
    enum class Kind {
        None,        // it did not fail
        System,      // the system refused: `code` is its error number (errno; GetLastError on Windows)
        Folder,      // the name is a folder's
        NotRegular,  // a FIFO, a device, a socket or a console: never opened, as reading it could block
        Short,       // the file ended before the bytes asked for
    };
    Kind kind = Kind::None;
    int code = 0;
};

// A folder held open while its files are read one after the other, so that each opens by its name
// alone and the system need not walk the folder's path again for every file. Where the system
// offers no such open (Windows), or the folder cannot be held, its files open by their paths.
class HeldFolder {
public:
    // Holds the folder that `path` names as the start of its files' paths ("music/" for
    // "music/a.mp3"): no rights are asked for beyond those a path through it needs.
    explicit HeldFolder(const std::string& path);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    friend class BinaryFile;
    int fd_ = -1;
};

class BinaryFile {
public:
    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Opens an existing regular file for reading; other programs may go on reading and writing it.
    bool Open(const std::string& path);
    // Opens the entry `name` of `folder`, whose path is `path`: the same file and the same answers
    // as Open(path).
    bool OpenIn(const HeldFolder& folder, const std::string& name, const std::string& path);
    // The file's length, or -1 when it cannot be determined.
    std::int64_t Length();
    // Reads exactly `count` bytes at `offset`; false on any shortfall or error.
    bool ReadAt(std::int64_t offset, void* buffer, std::size_t count);
    void Close();
    // Why the last Open, Length or ReadAt failed; Kind::None after one that succeeded.
    const FileError& Error() const { return error_; }

private:
    bool Fail(FileError::Kind kind, int code = 0) {
        error_ = {kind, code};
        return false;
    }

    FileError error_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    bool Adopt(int fd);  // the checks after an open

    int fd_ = -1;
    std::int64_t size_ = -1;  // from the check made at the open
#endif
};

// True when `path` names an existing folder (links to folders included).
bool DirectoryExists(const std::string& path);

}  // namespace tavrel
