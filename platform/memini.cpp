#include "platform/memini.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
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
    if (section.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("INI section name holds a line break");
}

void CheckKeyName(std::string_view key) {
    // Each of these would be read back as something else: a second line, a shorter key, a
    // section header or a comment.
    if (key.find_first_of("\r\n=") != std::string_view::npos || (!key.empty() && (key[0] == '[' || key[0] == ';')))
        throw std::invalid_argument("INI key name cannot be stored: " + std::string(key));
}

using Operation = EIniFileError::Operation;

#ifdef _WIN32

std::string SystemMessage(DWORD code) {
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

// Reads the whole file; false when it does not exist.
bool ReadWholeFile(const std::string& path, std::string& text) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        ThrowError(Operation::Open, path, error);
    }
    // A pipe or a device would not end, or block the window.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        ThrowError(Operation::Open, path, ERROR_ACCESS_DENIED);
    }
    if (!ReadToEnd(h, text)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        ThrowError(Operation::Open, path, error);
    }
    CloseHandle(h);
    return true;
}

// Rewrites the file where it stands, for a file whose folder takes no new file. What stood
// there is put back when the new contents cannot be written whole.
void WriteInPlace(const std::string& path, const std::string& contents) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) ThrowError(Operation::Create, path, GetLastError());
    std::string old;
    if (!ReadToEnd(h, old)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        ThrowError(Operation::Create, path, error);
    }
    const auto rewrite = [h](const std::string& bytes) -> DWORD {
        if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return GetLastError();
        if (const DWORD error = WriteAll(h, bytes)) return error;
        if (!SetEndOfFile(h) || !FlushFileBuffers(h)) return GetLastError();
        return 0;
    };
    if (const DWORD error = rewrite(contents)) {
        rewrite(old);
        CloseHandle(h);
        ThrowError(Operation::Create, path, error);
    }
    CloseHandle(h);
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        // Replacing by rename would succeed over a read-only file; the user marked it so.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
            ThrowError(Operation::Create, path, ERROR_ACCESS_DENIED);
        // Nor is a file replaced that this user may not write, or that another program holds
        // open without sharing it.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) ThrowError(Operation::Create, path, GetLastError());
        CloseHandle(h);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        ThrowError(Operation::Create, path, GetLastError());
    }
    std::string folder = ExtractFilePath(path, PathRule::Windows);
    if (folder.empty()) folder = ".";
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "tav", 0, temp)) {
        const DWORD error = GetLastError();
        // A file that can be written in a folder that takes no new file: write it where it is.
        if (exists && error == ERROR_ACCESS_DENIED) return WriteInPlace(path, contents);
        ThrowError(Operation::Create, path, error);
    }
    HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileA(temp);
        ThrowError(Operation::Create, path, error);
    }
    DWORD error = WriteAll(h, contents);
    if (!error && !FlushFileBuffers(h)) error = GetLastError();
    CloseHandle(h);
    if (error) {
        DeleteFileA(temp);
        ThrowError(Operation::Create, path, error);
    }
    // ReplaceFile gives the new file the old one's security descriptor (owner and access
    // rights) and attributes.
    const bool replaced =
        exists ? ::ReplaceFileA(path.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
               : MoveFileExA(temp, path.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) {
        error = GetLastError();
        DeleteFileA(temp);
        if (exists && error == ERROR_ACCESS_DENIED) return WriteInPlace(path, contents);
        ThrowError(Operation::Create, path, error);
    }
    // Hidden, system and the like, also where ReplaceFile leaves them behind.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
    if (exists && (attributes & kSettable) != (GetFileAttributesA(path.c_str()) & kSettable))
        SetFileAttributesA(path.c_str(), (attributes & kSettable) ? attributes & kSettable : FILE_ATTRIBUTE_NORMAL);
}

#else

std::string SystemMessage(long code) { return std::generic_category().message(static_cast<int>(code)); }

[[noreturn]] void ThrowError(Operation operation, const std::string& path, int code) {
    throw EIniFileError(operation, path, SystemMessage(code), code);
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

bool ReadWholeFile(const std::string& path, std::string& text) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the window; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        ThrowError(Operation::Open, path, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        ThrowError(Operation::Open, path, error);
    }
    if (!ReadToEnd(fd, text)) {
        const int error = errno;
        ::close(fd);
        ThrowError(Operation::Open, path, error);
    }
    ::close(fd);
    return true;
}

// A new file in `folder` (empty: the current folder) that nobody else opened, named after `base`.
int CreateTempFile(const std::string& folder, const std::string& base, std::string& tempPath) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "." + base + "." + std::to_string(random() % 1000000000u) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Rewrites the file where it stands, for a file whose folder takes no new file or whose owner a
// new file could not keep. What stood there is put back when the new contents cannot be
// written whole.
void WriteInPlace(const std::string& path, const std::string& contents, const std::string& givenPath) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) ThrowError(Operation::Create, givenPath, errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ThrowError(Operation::Create, givenPath, error);
    };
    std::string old;
    if (!ReadToEnd(fd, old)) fail(errno);
    // Room for longer contents first, so that a full disk fails before anything has changed.
    if (contents.size() > old.size()) {
        const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(contents.size()));
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
            (void)::ftruncate(fd, static_cast<off_t>(old.size()));
            fail(error);
        }
    }
    int error = WriteAll(fd, contents, 0);
    if (!error && ::ftruncate(fd, static_cast<off_t>(contents.size())) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (error) {
        if (WriteAll(fd, old, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) ::fsync(fd);
        fail(error);
    }
    if (::close(fd) != 0) ThrowError(Operation::Create, givenPath, errno);
}

bool CannotCreateHere(int error) { return error == EACCES || error == EPERM || error == EROFS; }

void WriteWholeFile(const std::string& givenPath, const std::string& contents) {
    std::string path = givenPath;
    // A settings file that is a link stays one: the file it points to is replaced.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }
    bool exists = false;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) ThrowError(Operation::Create, givenPath, EISDIR);
        // Replacing by rename needs no write permission on the file itself; a file the user made
        // read-only must still refuse the write, also for the superuser.
        if (::access(path.c_str(), W_OK) != 0) ThrowError(Operation::Create, givenPath, errno);
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ThrowError(Operation::Create, givenPath, EACCES);
        exists = true;
    } else if (errno != ENOENT) {
        ThrowError(Operation::Create, givenPath, errno);
    }

    std::string tempPath;
    const int fd = CreateTempFile(ExtractFilePath(path, PathRule::Posix), ExtractFileName(path, PathRule::Posix),
                                  tempPath);
    if (fd < 0) {
        const int error = errno;
        // A file that can be written, in a folder that takes no new file: write it where it is.
        if (exists && CannotCreateHere(error)) return WriteInPlace(path, contents, givenPath);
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
        // The new file keeps the old one's owner, group and mode. A file that belongs to someone
        // else (a shared file its group may write) cannot be given away: it is written in place,
        // which keeps its owner.
        struct stat made;
        if (::fstat(fd, &made) != 0) fail(errno);
        if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            discard();
            return WriteInPlace(path, contents, givenPath);
        }
        // After the owner: a change of owner clears the set-user and set-group bits.
        if (::fchmod(fd, st.st_mode & 07777) != 0) fail(errno);
    }
    if (const int error = WriteAll(fd, contents, 0)) fail(error);
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        ThrowError(Operation::Create, givenPath, error);
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        ThrowError(Operation::Create, givenPath, error);
    }
    // Make the rename itself durable; the contents already are.
    std::string folder = ExtractFilePath(path, PathRule::Posix);
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

#endif

}  // namespace

EIniFileError::EIniFileError(Operation operation, std::string fileName, std::string reason, long code)
    : std::runtime_error((operation == Operation::Open ? "Cannot open file \"" : "Cannot create file \"") +
                         fileName + "\". " + reason),
      fileName_(std::move(fileName)),
      reason_(std::move(reason)),
      code_(code) {}

void ThrowIniFileError(EIniFileError::Operation operation, const std::string& path, long code) {
    throw EIniFileError(operation, path, SystemMessage(code), code);
}

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    std::string text;
    if (ReadWholeFile(fileName_, text)) Parse(text);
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
    value = value.substr(0, value.find_first_of("\r\n"));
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
    if (fileName_.empty()) ThrowError(Operation::Create, fileName_, ERROR_PATH_NOT_FOUND);
#else
    if (fileName_.empty()) ThrowError(Operation::Create, fileName_, ENOENT);
#endif
    WriteWholeFile(fileName_, Contents());
}

}  // namespace tavrel
