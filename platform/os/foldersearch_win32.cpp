#include "platform/os/foldersearch.h"

#include <windows.h>

#include "platform/text/text.h"

namespace tavrel {

bool FolderSearch::Open(const std::string& folder, const std::string& pattern) {
    Close();
    // An empty folder is the current one: no separator, or the search would start at the root.
    const std::string query = folder.empty() ? pattern : JoinFolderPath(folder, pattern, PathRule::Windows);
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

}  // namespace tavrel
