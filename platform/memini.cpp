#include "platform/memini.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/encoding.h"
#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/widepath.h"
#else
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace tavrel {

namespace {

constexpr char kLineEnd[] = "\r\n";

constexpr char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Names match without regard to ASCII letter case: this is the form they are compared in. On
// Windows the names are text of the ANSI code page, whose trail bytes can look like ASCII letters:
// folding them would make different characters match, so double-byte characters stay as they
// are. UTF-8 has no such bytes.
std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (kNativePathRule == PathRule::Windows && AnsiLeadBytes()(static_cast<unsigned char>(folded[i])) &&
            i + 1 < folded.size()) {
            ++i;
            continue;
        }
        folded[i] = FoldAscii(folded[i]);
    }
    return folded;
}

// Without the bytes 0x00 to 0x20 at either end, as Trim() does, without a copy.
std::string_view TrimmedView(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return text.substr(begin, end - begin);
}

// The text a file holds. A rewrite where the file stands (RewriteInPlace) passes through states
// with NUL bytes in them, none of which is text: the text ends at the first NUL, or, where the
// first byte is NUL, it is the last stretch that a NUL closes.
std::string_view SettingsText(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != '\0') return bytes.substr(0, bytes.find('\0'));
    for (std::size_t end = bytes.rfind('\0'); end > 0;) {
        const std::size_t begin = bytes.rfind('\0', end - 1);
        if (end - begin > 1) return bytes.substr(begin + 1, end - begin - 1);
        end = begin;
    }
    return {};
}

// FoldName(a) == FoldName(b), without building either.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (kNativePathRule == PathRule::Windows && AnsiLeadBytes()(static_cast<unsigned char>(a[i])) &&
            i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole text as a signed 32-bit integer, or false.
bool ParseInteger(std::string_view text, std::int32_t& result) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return false;
    // The magnitude may reach 2^31 only for a negative number.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0 || digit >= base) return false;
        magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
        if (magnitude > limit) return false;
    }
    result = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                      : static_cast<std::int32_t>(magnitude);
    return true;
}

void CheckSectionName(std::string_view section) {
    if (section.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw std::invalid_argument("INI section name holds a line break");
}

void CheckKeyName(std::string_view key) {
    // Each of these would be read back as something else: a second line, a shorter key, a
    // section header or a comment.
    if (key.find_first_of(std::string_view("\r\n=\0", 4)) != std::string_view::npos || (!key.empty() && (key[0] == '[' || key[0] == ';')))
        throw std::invalid_argument("INI key name cannot be stored: " + std::string(key));
}

using Operation = EIniFileError::Operation;

// The reasons a user can meet, in the words the Japanese system gives them, so that the error box
// reads as one Japanese sentence pair whatever language the system speaks.
const char kAccessDenied[] = "アクセスが拒否されました。";
const char kWriteProtected[] = "メディアは書き込み禁止になっています。";
const char kDiskFull[] = "ディスクに十分な空き領域がありません。";
const char kFileNotFound[] = "指定されたファイルが見つかりません。";
const char kPathNotFound[] = "指定されたパスが見つかりません。";
const char kInUse[] = "プロセスはファイルにアクセスできません。別のプロセスが使用中です。";
const char kDeviceError[] = "I/O デバイス エラーのため、要求を実行できませんでした。";
const char kNameTooLong[] = "ファイル名または拡張子が長すぎます。";
#ifndef _WIN32
const char kFolderInTheWay[] = "同じ名前のフォルダーがあります。";
const char kNotAFolderOnThePath[] = "パスの途中にフォルダーではないファイルがあります。";
const char kFifo[] = "ファイルではなく名前付きパイプ (FIFO) です。";
const char kSocket[] = "ファイルではなくソケットです。";
const char kDevice[] = "ファイルではなくデバイスです。";
#endif

// A rewrite of the file where it stands, for a file that cannot be replaced by a new one. Each
// step must leave a file that reads back as the old text or the new one, whenever the program is
// killed, and nothing that a later rewrite would keep. The reader (SettingsText) takes the text up
// to the first NUL byte, or, when the first byte is NUL, the last text that a NUL closes. So:
//   1. the new text goes, between two NULs, past the end of everything the file holds and past
//      the new text's own length: unseen until its closing NUL lands;
//   2. a NUL as the first byte makes it the text;
//   3. the new text goes to its place behind that first byte, NULs after it up to the copy;
//   4. its first byte makes it the text from the start;
//   5. the copy is cut off.
// A write that a kill cuts short writes a beginning of its bytes, which no step lets be seen.
// `writeAt`, `truncateTo` and `sync` return 0 or the system's error.
template <typename WriteAt, typename TruncateTo, typename Sync>
long RewriteInPlace(std::uint64_t size, const std::string& contents, WriteAt writeAt, TruncateTo truncateTo,
                    Sync sync) {
    if (contents.empty()) {
        if (const long error = truncateTo(0)) return error;
        return sync();
    }
    const std::uint64_t copyAt = std::max<std::uint64_t>(size, contents.size());
    std::string copy;
    copy.reserve(contents.size() + 2);
    copy += '\0';
    copy += contents;
    copy += '\0';
    if (long error = writeAt(copy, copyAt); error || (error = sync())) {
        truncateTo(size);  // as it was: the copy was never seen
        return error;
    }
    const std::string firstByte = contents.substr(0, 1);
    long error = writeAt(std::string(1, '\0'), 0);
    if (!error) error = sync();
    if (!error) error = writeAt(contents.substr(1), 1);
    if (!error && copyAt > contents.size()) error = writeAt(std::string(copyAt - contents.size(), '\0'), contents.size());
    if (!error) error = sync();
    if (!error) error = writeAt(firstByte, 0);
    if (!error) error = sync();
    if (!error) error = truncateTo(contents.size());
    if (!error) error = sync();
    return error;
}

#ifdef _WIN32

std::string SystemMessage(DWORD code) {
    const char* known = nullptr;
    switch (code) {
    case ERROR_ACCESS_DENIED: known = kAccessDenied; break;
    case ERROR_WRITE_PROTECT: known = kWriteProtected; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: known = kDiskFull; break;
    case ERROR_FILE_NOT_FOUND: known = kFileNotFound; break;
    case ERROR_PATH_NOT_FOUND: known = kPathNotFound; break;
    case ERROR_SHARING_VIOLATION: known = kInUse; break;
    case ERROR_IO_DEVICE: known = kDeviceError; break;
    case ERROR_FILENAME_EXCED_RANGE: known = kNameTooLong; break;
    default: break;
    }
    if (known) return NativeText(known);
    // Anything rarer in the system's own words.
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string message = length && buffer ? Trim(std::string_view(buffer, length)) : std::string();
    if (buffer) LocalFree(buffer);
    if (message.empty()) message = "Error " + std::to_string(code);
    return message;
}

std::string SystemMessage(long code) { return SystemMessage(static_cast<DWORD>(code)); }

[[noreturn]] void ThrowError(Operation operation, const std::string& path, DWORD code) {
    throw EIniFileError(operation, path, SystemMessage(code), static_cast<long>(code));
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
DWORD WriteAll(HANDLE h, const std::string& bytes) {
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
    if (!ReadToEnd(h, text)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        ThrowError(Operation::Open, file.shown, error);
    }
    CloseHandle(h);
    return true;
}

// Rewrites the file where it stands, for a file whose folder takes no new file.
void WriteInPlace(const FileRef& file, const std::string& contents) {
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
        [&](const std::string& bytes, std::uint64_t offset) -> long {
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

void WriteWholeFile(const FileRef& file, const std::string& contents) {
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
    DWORD error = WriteAll(h, contents);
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


#else

std::string SystemMessage(long code) {
    switch (code) {
    case EACCES:
    case EPERM: return NativeText(kAccessDenied);
    case EROFS: return NativeText(kWriteProtected);
    case ENOSPC:
    case EDQUOT: return NativeText(kDiskFull);
    case ENOENT: return NativeText(kPathNotFound);
    case EISDIR: return NativeText(kFolderInTheWay);
    case ENOTDIR: return NativeText(kNotAFolderOnThePath);
    case EBUSY:
    case ETXTBSY: return NativeText(kInUse);
    case EIO: return NativeText(kDeviceError);
    case ENAMETOOLONG: return NativeText(kNameTooLong);
    default: return std::generic_category().message(static_cast<int>(code));  // rarer ones in the C library's words
    }
}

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
int WriteAll(int fd, const std::string& bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? errno : EIO;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

bool ReadWholeFile(const std::string& givenPath, std::string& text) {
    std::string path;
    if (const int error = FollowLinks(givenPath, path)) ThrowError(Operation::Open, givenPath, error);
    // O_NONBLOCK: a FIFO in the file's place must not hang the window; it is refused below.
    // O_NOFOLLOW: the path was resolved as the link rule allows; a link put there since is not.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        ThrowError(Operation::Open, givenPath, errno == ELOOP ? EACCES : errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowError(Operation::Open, givenPath, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        ThrowNotAFile(Operation::Open, givenPath, st.st_mode);
    }
    if (!ReadToEnd(fd, text)) {
        const int error = errno;
        ::close(fd);
        ThrowError(Operation::Open, givenPath, error);
    }
    ::close(fd);
    return true;
}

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
void WriteInPlace(const std::string& path, const std::string& contents, const std::string& givenPath) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) ThrowError(Operation::Create, givenPath, errno == ELOOP ? EACCES : errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        if (error == 0 || S_ISREG(st.st_mode)) ThrowError(Operation::Create, givenPath, error ? error : EIO);
        ThrowNotAFile(Operation::Create, givenPath, st.st_mode);
    }
    const long error = RewriteInPlace(
        static_cast<std::uint64_t>(st.st_size), contents,
        [fd](const std::string& bytes, std::uint64_t offset) -> long {
            return WriteAll(fd, bytes, static_cast<off_t>(offset));
        },
        [fd](std::uint64_t length) -> long { return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno; },
        [fd]() -> long { return ::fsync(fd) == 0 ? 0 : errno; });
    if (error) {
        ::close(fd);
        ThrowError(Operation::Create, givenPath, static_cast<int>(error));
    }
    if (::close(fd) != 0) ThrowError(Operation::Create, givenPath, errno);
}

bool CannotCreateHere(int error) { return error == EACCES || error == EPERM || error == EROFS; }

void WriteWholeFile(const std::string& givenPath, const std::string& contents) {
    // A settings file that is a link stays one: the file it points to is written.
    std::string path;
    if (const int error = FollowLinks(givenPath, path)) ThrowError(Operation::Create, givenPath, error);
    bool exists = false;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) ThrowNotAFile(Operation::Create, givenPath, st.st_mode);
        // Replacing by rename needs no write permission on the file itself; a file the user made
        // read-only must still refuse the write, also for the superuser.
        if (::access(path.c_str(), W_OK) != 0) ThrowError(Operation::Create, givenPath, errno);
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ThrowError(Operation::Create, givenPath, EACCES);
        exists = true;
    } else if (errno != ENOENT) {
        ThrowError(Operation::Create, givenPath, errno);
    }
    const std::string folder = ExtractFilePath(path, PathRule::Posix);
    const std::string base = ExtractFileName(path, PathRule::Posix);
    const auto inPlace = [&] {
        WriteInPlace(path, contents, givenPath);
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
        ThrowError(Operation::Create, givenPath, error);
    }
    const auto discard = [&] {
        ::close(fd);
        ::unlink(tempPath.c_str());
    };
    const auto fail = [&](int error) {
        discard();
        ThrowError(Operation::Create, givenPath, error);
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
    if (const int error = WriteAll(fd, contents, 0)) fail(error);
    if (::fsync(fd) != 0) fail(errno);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) fail(errno);
    // Unlocked only once it has its name: until then a cleanup would take it for a leftover.
    if (::close(fd) != 0) ThrowError(Operation::Create, givenPath, errno);
    // Make the rename itself durable; the contents already are.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    RemoveLeftovers(folder, base);
}

#endif

}  // namespace

EIniFileError::EIniFileError(Operation operation, std::string fileName, std::string reason, long code)
    // The platform's own wording for a file it cannot open or create, the system's reason after it.
    : std::runtime_error(NativeText("ファイル \"") + fileName +
                         NativeText(operation == Operation::Open ? "\" を開けません。" : "\" を作成できません。") +
                         reason),
      fileName_(std::move(fileName)),
      reason_(std::move(reason)),
      code_(code) {}

#ifndef _WIN32
int FollowLinksSafely(const std::string& path, std::string& resolved) { return FollowLinks(path, resolved); }
#endif

void ThrowIniFileError(EIniFileError::Operation operation, const std::string& path, long code) {
    throw EIniFileError(operation, path, SystemMessage(code), code);
}

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
#ifdef _WIN32
    wideName_ = AnsiToWide(fileName_);
#endif
    Load();
}

#ifdef _WIN32
TMemIniFile::TMemIniFile(std::wstring fileName) : fileName_(WideToAnsi(fileName)), wideName_(std::move(fileName)) {
    Load();
}
#endif

void TMemIniFile::Load() {
    std::string text;
#ifdef _WIN32
    const bool found = ReadWholeFile({wideName_, fileName_}, text);
#else
    const bool found = ReadWholeFile(fileName_, text);
#endif
    if (found) Parse(SettingsText(text));
}

void TMemIniFile::Parse(std::string_view text) {
    Section* current = nullptr;
    // Editors that save UTF-8 may put a byte-order mark first; it belongs to no line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < text.size()) {
        // A line ends at CR, LF or CR LF.
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        std::size_t next = end + 1;
        if (end == text.size()) next = end;
        else if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        const std::string_view line = TrimmedView(text.substr(pos, end - pos));
        pos = next;

        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A section named twice continues where it was first opened, so every key in it
            // can be read and survives the rewrite.
            current = &SectionNamed(TrimmedView(line.substr(1, line.size() - 2)));
            continue;
        }
        if (!current) continue;
        Line& entry = current->lines.emplace_back();
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            entry.value = line;
        } else {
            entry.hasKey = true;
            entry.key = TrimmedView(line.substr(0, equals));
            entry.value = TrimmedView(line.substr(equals + 1));
        }
    }
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) const {
    const auto found = sectionIndex_.find(FoldName(name));
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

TMemIniFile::Section& TMemIniFile::SectionNamed(std::string_view name) {
    const auto [at, added] = sectionIndex_.try_emplace(FoldName(name), sections_.size());
    if (added) sections_.push_back(Section{std::string(name), {}});
    return sections_[at->second];
}

const TMemIniFile::Line* TMemIniFile::FindKey(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (!found) return nullptr;
    for (const Line& line : found->lines)
        if (line.hasKey && SameName(line.key, key)) return &line;
    return nullptr;
}

std::int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
    const Line* line = FindKey(section, key);
    std::int32_t value;
    return line && ParseInteger(line->value, value) ? value : defaultValue;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const Line* line = FindKey(section, key);
    return line ? line->value : std::string(defaultValue);
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    CheckSectionName(section);
    CheckKeyName(key);
    // A folder name may hold a line break; the part after it must not become a line of its own.
    // Nor may a NUL byte, which ends the text when the file is read.
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    Section* target = &SectionNamed(section);
    for (Line& line : target->lines) {
        if (line.hasKey && SameName(line.key, key)) {
            line.key = key;
            line.value = value;
            return;
        }
    }
    target->lines.push_back(Line{true, std::string(key), std::string(value)});
}

std::string TMemIniFile::Contents() const {
    std::string out;
    for (const Section& section : sections_) {
        out += '[';
        out += section.name;
        out += ']';
        out += kLineEnd;
        for (const Line& line : section.lines) {
            if (line.hasKey) {
                out += line.key;
                out += '=';
            }
            out += line.value;
            out += kLineEnd;
        }
        out += kLineEnd;
    }
    return out;
}

void TMemIniFile::UpdateFile() const {
    // A file without a name has no folder: the temporary file would go to the working folder,
    // which never holds the settings.
#ifdef _WIN32
    if (wideName_.empty()) ThrowError(Operation::Create, fileName_, ERROR_PATH_NOT_FOUND);
    WriteWholeFile({wideName_, fileName_}, Contents());
#else
    if (fileName_.empty()) ThrowError(Operation::Create, fileName_, ENOENT);
    WriteWholeFile(fileName_, Contents());
#endif
}

}  // namespace tavrel
