// The floor of listing a folder's tags as a whole process: reads the folder's entries, and for each
// one opens it, reads its last 128 bytes and closes it, printing nothing. compare-id3.sh times it
// beside tavrel-tags and id3 on the same files.
//
//   build/bench/tag/tag_tail_loop FOLDER
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tag_tail_loop FOLDER\n", stderr);
        return 2;
    }
    DIR* dir = ::opendir(argv[1]);
    if (!dir) return 1;
    const std::string folder = std::string(argv[1]) + "/";
    unsigned long sum = 0, files = 0;
    char tail[128];
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = ::open((folder + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size >= 128 && ::pread(fd, tail, sizeof tail, st.st_size - 128) == 128) {
            sum += static_cast<unsigned char>(tail[3]);
            ++files;
        }
        ::close(fd);
    }
    ::closedir(dir);
    // Something depends on what was read, so that no step can be left out.
    return files == 0 || sum == 0 ? 1 : 0;
}
