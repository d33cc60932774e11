#include "platform/foldersearch.h"

#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#endif

namespace tavrel {

#ifdef _WIN32

struct FolderSearch::Pending {
    WIN32_FIND_DATAA data;
};

FolderSearch::~FolderSearch() { Close(); }

bool FolderSearch::Open(const std::string& folder, const std::string& pattern) {
    Close();
    std::string query = folder;
    // An empty folder is the current one: no separator, or the search would start at the root.
    if (!query.empty() && !EndsWithSeparator(query, PathRule::Windows)) query += '\\';
    query += pattern;
    pending_ = new Pending;
    HANDLE h = FindFirstFileA(query.c_str(), &pending_->data);
    if (h == INVALID_HANDLE_VALUE) {
        Close();
        return false;
    }
    handle_ = h;
    havePending_ = true;
    pattern_ = pattern;
    return true;
}

bool FolderSearch::Next(FolderEntry& entry) {
    if (!handle_) return false;
    // The search also matches the short 8.3 names, so "*.mp3" would find "song.mp3x" through
    // "SONG~1.MP3": only entries whose own name matches are returned.
    do {
        if (!havePending_ && !FindNextFileA(static_cast<HANDLE>(handle_), &pending_->data)) return false;
        havePending_ = false;
    } while (!WildcardMatch(pattern_, pending_->data.cFileName));
    const DWORD attributes = pending_->data.dwFileAttributes;
    entry.name = pending_->data.cFileName;
    entry.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return true;
}

void FolderSearch::Close() {
    if (handle_) FindClose(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    havePending_ = false;
    delete pending_;
    pending_ = nullptr;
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

FolderSearch::~FolderSearch() { Close(); }

bool FolderSearch::Open(const std::string& folder, const std::string& pattern) {
    Close();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    dir_ = dir;
    // Entry paths are looked at relative to the folder; for the current folder ("") they stay
    // relative, rather than becoming paths under the root.
    folder_ = folder;
    if (!folder_.empty() && !EndsWithSeparator(folder_, PathRule::Posix)) folder_ += '/';
    pattern_ = pattern;
    return true;
}

bool FolderSearch::Next(FolderEntry& entry) {
    if (!dir_) return false;
    while (const dirent* d = ::readdir(static_cast<DIR*>(dir_))) {
        if (!WildcardMatch(pattern_, d->d_name)) continue;
        entry.name = d->d_name;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::lstat((folder_ + entry.name).c_str(), &st) == 0) {
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
        }
        entry.isLink = type == DT_LNK;
        if (entry.isLink) {
            struct stat st;
            entry.isDirectory = ::stat((folder_ + entry.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        } else {
            entry.isDirectory = type == DT_DIR;
        }
        return true;
    }
    return false;
}

void FolderSearch::Close() {
    if (dir_) ::closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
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
