// The folder search: the entries of one folder whose names match a wildcard pattern, letter case
// ignored, in the order NTFS returns them (see FileNameOrderKey) on every file system, so that
// sibling folders and the files of one album come in name order. Every kind of entry is returned,
// folders included, with what the callers need to tell them apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// NTFS orders a folder's names by their UTF-16 code units, each upper-cased on its own through
// the volume's table (simple Unicode mappings; plain A-Z for ASCII). This is that key: the name
// decoded from the platform's file-name encoding, every code unit upper-cased. A byte that does
// not decode (a Linux name that is not UTF-8) keeps a place of its own: it counts as the code
// unit 0xDC00 + byte, a lone low surrogate, so it sorts after every character below U+D800 and
// before U+E000, and never equal to a character.
std::u16string FileNameOrderKey(std::string_view name);
// One UTF-16 code unit upper-cased as $UpCase does it; surrogates stay as they are.
char16_t UpcaseCodeUnit(char16_t unit);

class FolderSearch {
public:
    FolderSearch() = default;
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    // Reads the entries of `folder` (no trailing separator needed) whose names match `pattern`.
    // False when the folder cannot be searched: missing, unreadable or not a folder; Error() then
    // tells why.
    bool Open(const std::string& folder, const std::string& pattern);
    // The next matching entry; false when there is none.
    bool Next(FolderEntry& entry);
    void Close();
    // The system's error code (errno; on Windows GetLastError) of the last Open that failed.
    int Error() const { return error_; }

private:
    // Puts the entries in the search's order: by FileNameOrderKey, then (two names that differ only
    // in letter case, possible where case counts) by their bytes; each name's key made once.
    static void SortEntries(std::vector<FolderEntry>& entries);

    std::vector<FolderEntry> entries_;
    std::size_t next_ = 0;
    int error_ = 0;
};

// The identity of the folder at `path` (links followed), when the platform can tell it.
std::optional<FolderId> IdentifyFolder(const std::string& path);

// The identities of the folder at `path` and of every folder above it, up to the root of its
// file system: a walk that entered one of them would walk the folder again.
std::vector<FolderId> IdentifyFolderAndAncestors(const std::string& path);

}  // namespace tavrel
