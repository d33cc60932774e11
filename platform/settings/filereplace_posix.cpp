#include "platform/settings/filereplace.h"
#include "platform/settings/filereplace_posix.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

#include "platform/os/systemmessage.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"

namespace tavrel {

using namespace filereplace_detail;

namespace {

// What stands in the settings file's place when it is no file (UTF-8).
constexpr char kFifo[] = "ファイルではなく名前付きパイプ (FIFO) です。";
constexpr char kSocket[] = "ファイルではなくソケットです。";
constexpr char kDevice[] = "ファイルではなくデバイスです。";

using Operation = EIniFileError::Operation;

[[noreturn]] void ThrowError(Operation operation, const std::string& path, int code) {
    throw EIniFileError(operation, path, SystemMessage(code), code);
}

// Something other than a file in the settings file's place: said for what it is. A FIFO or a
// socket would block or never end; a device is no place for settings.
[[noreturn]] void ThrowNotAFile(Operation operation, const std::string& path, mode_t mode) {
    if (S_ISDIR(mode)) ThrowError(operation, path, EISDIR);
    const char* what = S_ISFIFO(mode) ? kFifo : S_ISSOCK(mode) ? kSocket : kDevice;
    throw EIniFileError(operation, path, NativeText(what), EINVAL);
}

}  // namespace

// Follows the symbolic links at `given` as the kernel's rule for protected links would: a link is
// followed when it belongs to the user who runs the program, or to the owner of what it points
// to. Someone else's link could otherwise make this user read or overwrite a file the link's
// owner may not touch (the superuser's /etc/passwd, another user's private file). The result may
// not exist (a link to a file not yet made, which a link of the user's own may point to). 0 or
// the error: EACCES for a link that is not followed.
int FollowLinks(const std::string& given, std::string& resolved) {
    std::string path = given;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            resolved = path;
            return 0;
        }
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) >= target.size()) return ENAMETOOLONG;  // changed meanwhile
        target.resize(static_cast<std::size_t>(length));
        if (target.empty()) return ENOENT;
        if (target[0] != '/') target = ExtractFilePath(path, PathRule::Posix) + target;
        if (link.st_uid != ::geteuid()) {
            struct stat pointed;
            if (::lstat(target.c_str(), &pointed) != 0 || pointed.st_uid != link.st_uid) return EACCES;
        }
        path = std::move(target);
    }
    return ELOOP;
}

namespace {

// Reads from the descriptor's position to the end; false (errno tells why) on a failed read.
bool ReadToEnd(int fd, std::string& text) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Writes all of `bytes` at `offset`; 0, or the error.
int WriteAll(int fd, std::string_view bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? errno : EIO;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

}  // namespace

bool ReadWholeFile(const NativePath& givenPath, const std::string& shown, std::string& text) {
    std::string path;
    if (const int error = FollowLinks(givenPath, path)) ThrowError(Operation::Open, shown, error);
    // O_NONBLOCK: a FIFO in the file's place must not hang the window; it is refused below.
    // O_NOFOLLOW: the path was resolved as the link rule allows; a link put there since is not.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        ThrowError(Operation::Open, shown, errno == ELOOP ? EACCES : errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowError(Operation::Open, shown, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        ThrowNotAFile(Operation::Open, shown, st.st_mode);
    }
    // Room for the whole file at once: a text grown by doubling would cost up to three times its size.
    text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    if (!ReadToEnd(fd, text)) {
        const int error = errno;
        ::close(fd);
        ThrowError(Operation::Open, shown, error);
    }
    ::close(fd);
    return true;
}

namespace {

// The temporary files are named ".tavrel.ini.NNNNNNNNN.tmp" beside the file they replace.
std::string TempPrefix(const std::string& base) { return "." + base + "."; }

bool IsTempName(std::string_view name, const std::string& base) {
    const std::string prefix = TempPrefix(base);
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    return !digits.empty() && digits.size() <= 9 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A new file in `folder` (empty: the current folder) that nobody else opened, named after `base`.
// It is held locked while it is written, so that another copy of the program, cleaning up, can
// tell it from one a killed copy left behind.
int CreateTempFile(const std::string& folder, const std::string& base, std::string& tempPath) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + TempPrefix(base) + std::to_string(random() % 1000000000u) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) ::flock(fd, LOCK_EX);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporary files that copies of the program killed while writing left in `folder`:
// this user's own, that nobody holds locked. Whatever cannot be removed stays, silently.
void RemoveLeftovers(const std::string& folder, const std::string& base) {
    const std::string at = folder.empty() ? "." : folder;
    DIR* dir = ::opendir(at.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name, base)) continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat named;
            // Still the file that was looked at.
            if (::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
                named.st_dev == st.st_dev)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// Gives the file open at `to` every extended attribute of the file at `from` (access control
// lists included); false when one of them cannot be given.
bool CopyExtendedAttributes(const std::string& from, int to) {
    ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::llistxattr(from.c_str(), names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.empty()) continue;
        ssize_t length = ::lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (length < 0) return false;
        std::string value(static_cast<std::size_t>(length), '\0');
        length = ::lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (length < 0) return false;
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0) return false;
    }
    return true;
}

// Rewrites the file where it stands: for a file whose folder takes no new file, one whose owner
// or extended attributes a new file could not keep, and one with several names, each of which
// must show the new text.
void WriteInPlace(const std::string& path, const FileContents& contents, const std::string& shown) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) ThrowError(Operation::Create, shown, errno == ELOOP ? EACCES : errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        if (error == 0 || S_ISREG(st.st_mode)) ThrowError(Operation::Create, shown, error ? error : EIO);
        ThrowNotAFile(Operation::Create, shown, st.st_mode);
    }
    const long error = RewriteInPlace(
        static_cast<std::uint64_t>(st.st_size), contents,
        [fd](std::string_view bytes, std::uint64_t offset) -> long {
            return WriteAll(fd, bytes, static_cast<off_t>(offset));
        },
        [fd](std::uint64_t length) -> long { return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno; },
        [fd]() -> long { return ::fsync(fd) == 0 ? 0 : errno; });
    if (error) {
        ::close(fd);
        ThrowError(Operation::Create, shown, static_cast<int>(error));
    }
    if (::close(fd) != 0) ThrowError(Operation::Create, shown, errno);
}

bool CannotCreateHere(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

void WriteWholeFile(const NativePath& givenPath, const std::string& shown, const FileContents& contents) {
    // A file without a name has no folder: the temporary file would go to the working folder,
    // which never holds the settings.
    if (givenPath.empty()) ThrowError(Operation::Create, shown, ENOENT);
    // A settings file that is a link stays one: the file it points to is written.
    std::string path;
    if (const int error = FollowLinks(givenPath, path)) ThrowError(Operation::Create, shown, error);
    bool exists = false;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) ThrowNotAFile(Operation::Create, shown, st.st_mode);
        // Replacing by rename needs no write permission on the file itself; a file the user made
        // read-only must still refuse the write, also for the superuser.
        if (::access(path.c_str(), W_OK) != 0) ThrowError(Operation::Create, shown, errno);
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ThrowError(Operation::Create, shown, EACCES);
        exists = true;
    } else if (errno != ENOENT) {
        ThrowError(Operation::Create, shown, errno);
    }
    const std::string folder = ExtractFilePath(path, PathRule::Posix);
    const std::string base = ExtractFileName(path, PathRule::Posix);
    const auto inPlace = [&] {
        WriteInPlace(path, contents, shown);
        RemoveLeftovers(folder, base);
    };
    // A replacement would split a second name off, keeping the old text.
    if (exists && st.st_nlink > 1) return inPlace();

    std::string tempPath;
    const int fd = CreateTempFile(folder, base, tempPath);
    if (fd < 0) {
        const int error = errno;
        // A file that can be written, in a folder that takes no new file: write it where it is.
        if (exists && CannotCreateHere(error)) return inPlace();
        ThrowError(Operation::Create, shown, error);
    }
    const auto discard = [&] {
        ::close(fd);
        ::unlink(tempPath.c_str());
    };
    const auto fail = [&](int error) {
        discard();
        ThrowError(Operation::Create, shown, error);
    };
    if (exists) {
        // The new file keeps the old one's owner, group, mode and extended attributes. A file that
        // belongs to someone else (a shared file its group may write) cannot be given away, nor can
        // every attribute always be given: such a file is written in place, which keeps them.
        struct stat made;
        if (::fstat(fd, &made) != 0) fail(errno);
        if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            discard();
            return inPlace();
        }
        // After the owner: a change of owner clears the set-user and set-group bits.
        if (::fchmod(fd, st.st_mode & 07777) != 0) fail(errno);
        if (!CopyExtendedAttributes(path, fd)) {
            discard();
            return inPlace();
        }
    }
    off_t written = 0;
    if (const long error = contents.WriteTo([&](std::string_view piece) -> long {
            const int failed = WriteAll(fd, piece, written);
            written += static_cast<off_t>(piece.size());
            return failed;
        }))
        fail(static_cast<int>(error));
    if (::fsync(fd) != 0) fail(errno);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) fail(errno);
    // Unlocked only once it has its name: until then a cleanup would take it for a leftover.
    if (::close(fd) != 0) ThrowError(Operation::Create, shown, errno);
    // Make the rename itself durable; the contents already are.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    RemoveLeftovers(folder, base);
}

}  // namespace tavrel
