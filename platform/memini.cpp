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

// Names match without regard to ASCII letter case. On Windows the names are code page 932 text,
// whose trail bytes can look like ASCII letters: folding them would make different characters
// match, so they are compared exactly. UTF-8 has no such bytes.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (kNativePathRule == PathRule::Windows && IsCp932LeadByte(static_cast<unsigned char>(a[i])) &&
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

[[noreturn]] void ThrowError(const std::string& path, DWORD code) {
    throw EIniFileError(SystemMessage(code), path, static_cast<long>(code));
}

// Reads the whole file; false when it does not exist.
bool ReadWholeFile(const std::string& path, std::string& text) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        ThrowError(path, error);
    }
    // A pipe or a device would not end, or block the window.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        ThrowError(path, ERROR_ACCESS_DENIED);
    }
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(h);
            ThrowError(path, error);
        }
        if (got == 0) break;
        text.append(buffer, got);
    }
    CloseHandle(h);
    return true;
}

void ReplaceFile(const std::string& path, const std::string& contents) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Replacing by rename would succeed over a read-only file; the user marked it so.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ThrowError(path, ERROR_ACCESS_DENIED);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        ThrowError(path, GetLastError());
    }
    std::string folder = ExtractFilePath(path, PathRule::Windows);
    if (folder.empty()) folder = ".";
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "tav", 0, temp)) ThrowError(path, GetLastError());
    HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileA(temp);
        ThrowError(temp, error);
    }
    std::size_t done = 0;
    while (done < contents.size()) {
        DWORD wrote = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 20));
        if (!WriteFile(h, contents.data() + done, want, &wrote, nullptr) || wrote == 0) {
            const DWORD error = GetLastError();
            CloseHandle(h);
            DeleteFileA(temp);
            ThrowError(temp, error ? error : ERROR_WRITE_FAULT);
        }
        done += wrote;
    }
    if (!FlushFileBuffers(h)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        DeleteFileA(temp);
        ThrowError(temp, error);
    }
    CloseHandle(h);
    if (!MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileA(temp);
        ThrowError(path, error);
    }
}

#else

[[noreturn]] void ThrowError(const std::string& path, int code) {
    throw EIniFileError(std::generic_category().message(code), path, code);
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the window; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        ThrowError(path, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        ThrowError(path, error);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            ThrowError(path, error);
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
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

void ReplaceFile(const std::string& givenPath, const std::string& contents) {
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
        if (S_ISDIR(st.st_mode)) ThrowError(givenPath, EISDIR);
        // Replacing by rename needs no write permission on the file itself; a file the user made
        // read-only must still refuse the write, also for the superuser.
        if (::access(path.c_str(), W_OK) != 0) ThrowError(givenPath, errno);
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ThrowError(givenPath, EACCES);
        exists = true;
    } else if (errno != ENOENT) {
        ThrowError(givenPath, errno);
    }

    std::string tempPath;
    const int fd = CreateTempFile(ExtractFilePath(path, PathRule::Posix), ExtractFileName(path, PathRule::Posix),
                                  tempPath);
    if (fd < 0) ThrowError(givenPath, errno);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        ThrowError(givenPath, error);
    };
    // The new file keeps the old one's permissions.
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) fail(errno);
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t wrote = ::write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) fail(wrote < 0 ? errno : EIO);
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        ThrowError(givenPath, error);
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        ThrowError(givenPath, error);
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

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    std::string text;
    if (ReadWholeFile(fileName_, text)) Parse(text);
}

void TMemIniFile::Parse(std::string_view text) {
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at CR, LF or CR LF.
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next;
        if (end == std::string_view::npos)
            end = next = text.size();
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            next = end + 2;
        else
            next = end + 1;
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = next;

        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
            // A section named twice continues where it was first opened, so every key in it
            // can be read and survives the rewrite.
            current = FindSection(name);
            if (!current) current = &sections_.emplace_back(Section{name, {}});
            continue;
        }
        if (!current) continue;
        Line entry;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            entry.value = line;
        } else {
            entry.hasKey = true;
            entry.key = Trim(std::string_view(line).substr(0, equals));
            entry.value = Trim(std::string_view(line).substr(equals + 1));
        }
        current->lines.push_back(std::move(entry));
    }
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) const {
    for (const Section& section : sections_)
        if (SameName(section.name, name)) return &section;
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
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
    Section* target = FindSection(section);
    if (!target) target = &sections_.emplace_back(Section{std::string(section), {}});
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

void TMemIniFile::UpdateFile() const { ReplaceFile(fileName_, Contents()); }

}  // namespace tavrel
