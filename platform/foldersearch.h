// The folder search: the entries of one folder whose names match a wildcard pattern, letter case
// ignored, in the order the file system returns them. Every kind of entry is returned, folders
// included, with what the callers need to tell them apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

struct FolderEntry {
    std::string name;
    bool isDirectory = false;  // a folder, or a link or junction that leads to one
    bool isLink = false;       // a symbolic link or junction
};

// Identifies a folder on its volume (device and inode; on Windows the volume serial number and the
// file ID), so that a walk can notice a folder it is already inside, whichever link, junction or
// bind mount led it there.
struct FolderId {
    std::uint64_t volume = 0;
    std::uint64_t node = 0;
    friend bool operator==(const FolderId&, const FolderId&) = default;
};

class FolderSearch {
public:
    FolderSearch() = default;
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    // Starts the search over `folder` (no trailing separator needed) for names matching
    // `pattern`. False when the folder cannot be searched: missing, unreadable or not a folder.
    bool Open(const std::string& folder, const std::string& pattern);
    // The next matching entry; false when there is none.
    bool Next(FolderEntry& entry);
    void Close();

private:
    std::string folder_;
    std::string pattern_;
#ifdef _WIN32
    void* handle_ = nullptr;
    bool havePending_ = false;
    struct Pending;
    Pending* pending_ = nullptr;
#else
    void* dir_ = nullptr;
#endif
};

// The identity of the folder at `path` (links followed), when the platform can tell it.
std::optional<FolderId> IdentifyFolder(const std::string& path);

// The identities of the folder at `path` and of every folder above it, up to the root of its
// file system: a walk that entered one of them would walk the folder again.
std::vector<FolderId> IdentifyFolderAndAncestors(const std::string& path);

}  // namespace tavrel
