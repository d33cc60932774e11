// A folder made read-only as a medium is: a read-only bind mount over itself, in a mount namespace
// of the calling process's own, so that nothing of it shows outside and it ends with the process.
// For a child made by fork, before it runs the program under test.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace tavrel::testing {

namespace readonlymount_detail {

inline bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

}  // namespace readonlymount_detail

// True when `folder` is read-only from now on for this process. The superuser (CI) makes the
// namespace itself; another user gets one inside a user namespace that maps it to itself, so that
// the program under test runs with the user's own identity either way.
inline bool MountReadOnlyPrivately(const std::string& folder) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        using readonlymount_detail::WriteText;
        if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !WriteText("/proc/self/gid_map", gid + " " + gid + " 1"))
            return false;
    }
    // The mounts made here stay here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

}  // namespace tavrel::testing

#endif
