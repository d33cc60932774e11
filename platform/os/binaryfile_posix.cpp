#include "platform/os/binaryfile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

BinaryFile::~BinaryFile() { Close(); }

namespace {
// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is refused right after.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
}  // namespace

HeldFolder::HeldFolder(const std::string& path) {
    // O_PATH: a handle for lookups only, which asks for no read right on the folder.
    if (!path.empty()) fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool BinaryFile::Open(const std::string& path) {
    Close();
    if (path.empty()) return Fail(FileError::Kind::System, ENOENT);
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0) return Fail(FileError::Kind::System, errno);
    return Adopt(fd);
}

bool BinaryFile::OpenIn(const HeldFolder& folder, const std::string& name, const std::string& path) {
    // A path the system would refuse as too long is refused as before; a name with a separator is
    // no single entry.
    if (!folder.Held() || name.empty() || name.find('/') != std::string::npos || path.size() >= PATH_MAX)
        return Open(path);
    Close();
    const int fd = ::openat(folder.fd_, name.c_str(), kOpenFlags);
    if (fd < 0) return Fail(FileError::Kind::System, errno);
    return Adopt(fd);
}

bool BinaryFile::Adopt(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return Fail(FileError::Kind::System, code);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(S_ISDIR(st.st_mode) ? FileError::Kind::Folder : FileError::Kind::NotRegular);
    }
    fd_ = fd;
    // The status just taken already holds the length: no second call for Length().
    size_ = static_cast<std::int64_t>(st.st_size);
    error_ = {};
    return true;
}

std::int64_t BinaryFile::Length() { return fd_ < 0 ? -1 : size_; }

bool BinaryFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
    if (fd_ < 0) return Fail(FileError::Kind::System, EBADF);
    if (offset < 0) return Fail(FileError::Kind::System, EINVAL);
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(FileError::Kind::System, errno);
        if (got == 0) return Fail(FileError::Kind::Short);
        out += got;
        offset += got;
        count -= static_cast<std::size_t>(got);
    }
    error_ = {};
    return true;
}

void BinaryFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = -1;
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tavrel
