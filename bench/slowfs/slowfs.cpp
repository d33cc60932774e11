// slowfs: a read-only FUSE passthrough that answers every call only after a set delay, as a share
// on the network does after a round trip; while a marker file exists, it does not answer opens of
// files or folders at all, as a share whose server went away. For the read-ahead benchmark and
// the tests of storage that is slow or hangs.
//
//   slowfs SOURCE MOUNTPOINT [--delay-us N] [--hang-files-while FILE] [--hang-folders-while FILE]
//                            [--hang-stats-while FILE]
//
// --hang-files-while holds the opens of files, --hang-folders-while those of folders (their reads
// by the folder search), --hang-stats-while every question for what a path is (stat), for as long
// as FILE (outside the mount) exists.
//
// It runs in the foreground until the mount is unmounted (fusermount3 -u MOUNTPOINT) or it gets
// SIGTERM. Its calls are answered by many threads at once, as a server serves many clients.
#define FUSE_USE_VERSION 312

#include <fuse3/fuse.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string g_source;
std::chrono::microseconds g_delay{0};
std::string g_hangFilesWhile;
std::string g_hangFoldersWhile;
std::string g_hangStatsWhile;

std::string Real(const char* path) { return g_source + path; }

void RoundTrip() {
    if (g_delay.count() > 0) std::this_thread::sleep_for(g_delay);
}

// An open that would hang: held while the marker exists.
void HangWhile(const std::string& marker) {
    if (marker.empty()) return;
    struct stat st;
    while (::stat(marker.c_str(), &st) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void* Init(fuse_conn_info*, fuse_config* config) {
    // Every call reaches the server, as the kernel caches nothing of what it answers.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    config->use_ino = 1;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    HangWhile(g_hangStatsWhile);
    RoundTrip();
    const int result = fi != nullptr ? ::fstat(static_cast<int>(fi->fh), st) : ::lstat(Real(path).c_str(), st);
    return result == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, size_t size) {
    RoundTrip();
    const ssize_t length = ::readlink(Real(path).c_str(), buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

int OpenDir(const char* path, fuse_file_info* fi) {
    HangWhile(g_hangFoldersWhile);
    RoundTrip();
    DIR* dir = ::opendir(Real(path).c_str());
    if (dir == nullptr) return -errno;
    fi->fh = reinterpret_cast<std::uintptr_t>(dir);
    return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
    RoundTrip();
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
    }
    return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    HangWhile(g_hangFilesWhile);
    RoundTrip();
    const int fd = ::open(Real(path).c_str(), fi->flags);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    RoundTrip();
    const ssize_t got = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int Release(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int StatFs(const char* path, struct statvfs* st) {
    RoundTrip();
    return ::statvfs(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

int Access(const char* path, int mask) {
    RoundTrip();
    return ::access(Real(path).c_str(), mask) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--delay-us" && i + 1 < argc) {
            g_delay = std::chrono::microseconds(std::strtoll(argv[++i], nullptr, 10));
        } else if (arg == "--hang-files-while" && i + 1 < argc) {
            g_hangFilesWhile = argv[++i];
        } else if (arg == "--hang-folders-while" && i + 1 < argc) {
            g_hangFoldersWhile = argv[++i];
        } else if (arg == "--hang-stats-while" && i + 1 < argc) {
            g_hangStatsWhile = argv[++i];
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        std::fputs("usage: slowfs SOURCE MOUNTPOINT [--delay-us N] [--hang-files-while FILE] [--hang-folders-while FILE] [--hang-stats-while FILE]\n", stderr);
        return 2;
    }
    char* source = ::realpath(positional[0].c_str(), nullptr);
    if (source == nullptr) {
        std::perror("slowfs: source");
        return 2;
    }
    g_source = source;
    std::free(source);

    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.statfs = StatFs;
    ops.access = Access;

    // Read-only, named in the mount table; served by up to 256 threads at once, as a server
    // serves many clients (the library's own default is 10).
    std::vector<std::string> args = {argv[0], "-o", "ro,fsname=slowfs"};
    std::vector<char*> fuseArgv;
    for (std::string& arg : args) fuseArgv.push_back(arg.data());
    fuse_args fargs = FUSE_ARGS_INIT(static_cast<int>(fuseArgv.size()), fuseArgv.data());
    fuse* fs = fuse_new(&fargs, &ops, sizeof ops, nullptr);
    if (fs == nullptr) return 1;
    if (fuse_mount(fs, positional[1].c_str()) != 0) {
        fuse_destroy(fs);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(fs));
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, 256);
    fuse_loop_cfg_set_idle_threads(config, 64);
    const int result = fuse_loop_mt(fs, config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(fuse_get_session(fs));
    fuse_unmount(fs);
    fuse_destroy(fs);
    return result == 0 ? 0 : 1;
}
