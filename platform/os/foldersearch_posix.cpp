#include "platform/os/foldersearch.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/text/text.h"

namespace tavrel {

bool FolderSearch::Open(const std::string& folder, const std::string& pattern) {
    Close();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        error_ = errno;
        return false;
    }
    // Entry paths are looked at relative to the folder; for the current folder ("") they stay
    // relative, rather than becoming paths under the root.
    const auto pathOf = [&](const std::string& name) {
        return folder.empty() ? name : JoinFolderPath(folder, name, PathRule::Posix);
    };
    while (const dirent* d = ::readdir(dir)) {
        if (!WildcardMatch(pattern, d->d_name)) continue;
        FolderEntry entry;
        entry.name = d->d_name;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::lstat(pathOf(entry.name).c_str(), &st) == 0) {
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
        }
        entry.isLink = type == DT_LNK;
        if (entry.isLink) {
            struct stat st;
            entry.isDirectory = ::stat(pathOf(entry.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

}  // namespace tavrel
