#include "platform/foldersearch.h"

#include "platform/text.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#endif

namespace tavrel {

namespace {

struct UpcaseRun {
    char16_t first, last;
    // Only units a multiple of step away from first belong to the run: with first 0x101 and step
    // 2, 0x103 is mapped and 0x102 is not.
    unsigned char step;
    int delta;
};
#include "platform/upcase_table.inc"

#ifndef _WIN32
// Appends the UTF-16 code units of UTF-8 `bytes`; each byte of an ill-formed sequence (overlong,
// surrogate, past U+10FFFF, cut short) becomes 0xDC00 + byte.
void AppendUtf16(std::u16string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            valid = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && c >= kMinimum[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!valid) {
            out += static_cast<char16_t>(0xDC00 + b);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
}
#endif

}  // namespace

char16_t UpcaseCodeUnit(char16_t unit) {
    const UpcaseRun* end = kUpcaseRuns + std::size(kUpcaseRuns);
    // The last run that starts at or below the unit.
    const UpcaseRun* run = std::upper_bound(kUpcaseRuns, end, unit,
                                            [](char16_t u, const UpcaseRun& r) { return u < r.first; });
    // No run starts at or below the unit, so stepping back would leave the table. The search
    // relies on runs sorted by first.
    if (run == kUpcaseRuns) return unit;
    --run;
    if (unit > run->last || (unit - run->first) % run->step != 0) return unit;
    return static_cast<char16_t>(unit + run->delta);
}

std::u16string FileNameOrderKey(std::string_view name) {
    std::u16string key;
#ifdef _WIN32
    // Names come in the system's ANSI code page, as the "A" functions give them.
    if (!name.empty()) {
        const int size = static_cast<int>(name.size());
        // This call only measures; a result of 0 leaves the key empty, and FileNameLess then falls
        // back to the bytes.
        const int units = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
        key.resize(static_cast<std::size_t>(units));
        if (units > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), size, reinterpret_cast<wchar_t*>(key.data()), units);
    }
#else
    key.reserve(name.size());
    AppendUtf16(key, name);
#endif
    for (char16_t& unit : key) unit = UpcaseCodeUnit(unit);
    return key;
}

bool FileNameLess(std::string_view a, std::string_view b) {
    const std::u16string ka = FileNameOrderKey(a), kb = FileNameOrderKey(b);
    // Code units are compared, not code points, so a surrogate pair sorts before U+E000.
    return ka != kb ? ka < kb : a < b;
}

namespace {

// Puts the entries in the folder search's order, each name's key made once.
void SortEntries(std::vector<FolderEntry>& entries) {
    std::vector<std::pair<std::u16string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(FileNameOrderKey(entries[i].name), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
        return x.first != y.first ? x.first < y.first : entries[x.second].name < entries[y.second].name;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
    entries.swap(sorted);
}

}  // namespace

FolderSearch::~FolderSearch() { Close(); }

bool FolderSearch::Next(FolderEntry& entry) {
    if (next_ >= entries_.size()) return false;
    // The stored entry is left moved-from, so each can be handed out only once.
    entry = std::move(entries_[next_++]);
    return true;
}

void FolderSearch::Close() {
    entries_.clear();
    entries_.shrink_to_fit();
    next_ = 0;
}

#ifdef _WIN32

bool FolderSearch::Open(const std::string& folder, const std::string& pattern) {
    Close();
    std::string query = folder;
    // An empty folder is the current one: no separator, or the search would start at the root.
    if (!query.empty() && !EndsWithSeparator(query, PathRule::Windows)) query += '\\';
    query += pattern;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(query.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = static_cast<int>(GetLastError());
        // The folder is there and nothing in it matches.
        if (error_ == ERROR_FILE_NOT_FOUND) return true;
        return false;
    }
    do {
        // The search also matches the short 8.3 names, so "*.mp3" would find "song.mp3x" through
        // "SONG~1.MP3": only entries whose own name matches are returned.
        if (!WildcardMatch(pattern, data.cFileName)) continue;
        FolderEntry entry;
        entry.name = data.cFileName;
        entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries_.push_back(std::move(entry));
    } while (FindNextFileA(h, &data));
    FindClose(h);
    // NTFS gives this order already; FAT, network shares and Wine's folders need not.
    SortEntries(entries_);
    return true;
}

std::optional<FolderId> IdentifyFolder(const std::string& path) {
    // "D:" alone names the drive's current folder; the tree means the drive's root.
    std::string query = path.empty() ? std::string(".") : path;
    if (query.back() == ':') query += '\\';
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT: a junction or link gives its target's identity.
    HANDLE h = CreateFileA(query.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return FolderId{info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::vector<FolderId> IdentifyFolderAndAncestors(const std::string& path) {
    std::vector<FolderId> ids;
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(path.empty() ? "." : path.c_str(), sizeof full, full, nullptr);
    std::string folder = length > 0 && length < sizeof full ? std::string(full, length) : path;
    for (;;) {
        if (const auto id = IdentifyFolder(folder)) ids.push_back(*id);
        // The parent: up to the last separator, which stays when it ends a drive's root ("C:\").
        const std::size_t cut = LastPathDelimiter(folder, PathRule::Windows);
        if (cut == std::string::npos || cut + 1 >= folder.size()) break;
        if (folder.rfind("\\\\", 0) == 0 && cut <= 1) break;  // "\\server" has no folder above it
        std::string parent = folder.substr(0, cut + 1);
        if (parent.size() > 1 && parent[parent.size() - 2] != ':' && parent.back() == '\\') parent.pop_back();
        if (parent == folder) break;
        folder = std::move(parent);
    }
    return ids;
}

#else

bool FolderSearch::Open(const std::string& folder, const std::string& pattern) {
    Close();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        error_ = errno;
        return false;
    }
    // Entry paths are looked at relative to the folder; for the current folder ("") they stay
    // relative, rather than becoming paths under the root.
    std::string prefix = folder;
    if (!prefix.empty() && !EndsWithSeparator(prefix, PathRule::Posix)) prefix += '/';
    while (const dirent* d = ::readdir(dir)) {
        if (!WildcardMatch(pattern, d->d_name)) continue;
        FolderEntry entry;
        entry.name = d->d_name;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::lstat((prefix + entry.name).c_str(), &st) == 0) {
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
        }
        entry.isLink = type == DT_LNK;
        if (entry.isLink) {
            struct stat st;
            entry.isDirectory = ::stat((prefix + entry.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        } else {
            entry.isDirectory = type == DT_DIR;
        }
        entries_.push_back(std::move(entry));
    }
    ::closedir(dir);
    // Linux file systems give hash or creation order.
    SortEntries(entries_);
    return true;
}

std::optional<FolderId> IdentifyFolder(const std::string& path) {
    struct stat st;
    if (::stat(path.empty() ? "." : path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::vector<FolderId> IdentifyFolderAndAncestors(const std::string& path) {
    std::vector<FolderId> ids;
    // The folders above it as the file system resolves them, not as the path spells them: "a/.."
    // has none of "a"'s ancestors, and a link's target has its own.
    char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
    if (!resolved) {
        if (const auto id = IdentifyFolder(path)) ids.push_back(*id);
        return ids;
    }
    std::string folder = resolved;
    std::free(resolved);
    for (;;) {
        if (const auto id = IdentifyFolder(folder)) ids.push_back(*id);
        if (folder == "/") break;
        const std::size_t cut = folder.rfind('/');
        folder = cut == 0 || cut == std::string::npos ? std::string("/") : folder.substr(0, cut);
    }
    return ids;
}

#endif

}  // namespace tavrel
