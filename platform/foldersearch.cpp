#include "platform/foldersearch.h"

#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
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

std::optional<FolderId> IdentifyFolder(const std::string&) {
    // Windows has no bind mounts; junctions and links are never followed instead.
    return std::nullopt;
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
    if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return std::nullopt;
    return FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

#endif

}  // namespace tavrel
