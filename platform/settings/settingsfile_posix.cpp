#include "platform/settings/settingsfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/os/binaryfile.h"
#include "platform/os/userfolders.h"
#include "platform/settings/filereplace_posix.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile_native.h"
#include "platform/text/text.h"

namespace tavrel {

namespace {

// The folders the system installs programs into, and its own trees beside them.
bool IsInTheSystemsTree(const std::string& folder) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved) return false;
    const std::string path = resolved;
    std::free(resolved);
    for (const char* top : {"/usr", "/opt", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/var",
                            "/boot", "/snap"}) {
        const std::string_view prefix(top);
        if (path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/')) return true;
    }
    return false;
}

// The superuser may write anywhere, so its rights tell nothing of whose folder it is. It keeps its
// settings beside the program only where a user would: in a folder that is its own (it owns the
// folder and the file there), that is no part of the system's installed tree, and where the
// rights it has as their owner let it write. An installed copy (/usr/local/bin, /opt/…), and a copy in another
// user's folder, keep the superuser's settings per user, as they keep every other user's.
bool SuperuserMayWriteBeside(const std::string& file, const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || st.st_uid != 0) return false;
    if (::lstat(file.c_str(), &st) == 0 && st.st_uid != 0) return false;
    return !IsInTheSystemsTree(folder);
}

}  // namespace

namespace settingsfile_detail {

NativePath PerUserNativePath() { return PerUserSettingsPath(); }

NativePath FolderOf(NativeView path) { return ExtractFilePath(path); }

bool IsTheSettingsPlace(const std::string& file, const std::string& folder) {
    std::string target;
    // A link that is not followed stays the place: reading it then reports it.
    if (FollowLinks(file, target) != 0) return true;
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // Something that is no file in the file's place stays the place: reading it then reports it.
    if (exists && !S_ISREG(st.st_mode)) return true;
    if (::geteuid() == 0 && !SuperuserMayWriteBeside(file, folder)) return false;
    if (exists && ::access(target.c_str(), W_OK) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return true;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path, long& error) {
    // The user's settings are the user's alone.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    error = errno;
    return false;
}

bool AnythingAt(const SettingsLocation& location) {
    struct stat st;
    return ::lstat(location.path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace settingsfile_detail

std::string ExecutablePath() {
    // The kernel's own link holds the bytes of the path as they are on disk, whatever their
    // encoding.
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string PerUserSettingsPath() {
    const std::string base = UserConfigFolder();
    if (base.empty()) return std::string();
    return JoinFolderPath(JoinFolderPath(base, "tavrel"), settingsfile_detail::kFileName);
}

NativePath ExecutableNativePath() { return ExecutablePath(); }

}  // namespace tavrel
