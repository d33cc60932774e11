// Reading the tags of many small tagged files with CFileMP3::Read (one object per file, as the
// listing does), against the floor: a bare open, read of the last 128 bytes, close over the same
// files; and against the same system calls the reader is bound to make (it also reads the first
// 4 bytes). Rounds rotate between the loops, warm cache; prints the medians and their ratios.
//
//   build/bench/tag/tag_read_bench [rounds=9] [files=20000]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tag/filemp3.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A small tagged MP3: four silent frames and an ID3v1.1 tag.
std::string FileBytes(int index) {
    std::string bytes;
    for (int frame = 0; frame < 4; ++frame) {
        std::string f(96, '\0');
        std::memcpy(f.data(), "\xFF\xFB\x14\xC4", 4);
        bytes += f;
    }
    std::string tag(128, '\0');
    std::memcpy(tag.data(), "TAG", 3);
    const std::string title = "Track " + std::to_string(index);
    std::memcpy(tag.data() + 3, title.data(), title.size());
    std::memcpy(tag.data() + 33, "Artist", 6);
    std::memcpy(tag.data() + 63, "\x8A\xBF\x8E\x9A", 4);  // 漢字
    std::memcpy(tag.data() + 93, "2001", 4);
    tag[126] = static_cast<char>(1 + index % 20);
    tag[127] = static_cast<char>(index % 148);
    return bytes + tag;
}

std::uint64_t BareLoop(const std::vector<std::string>& paths) {
    std::uint64_t sum = 0;
    char tail[128];
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) std::abort();
        if (::lseek(fd, -128, SEEK_END) < 0 || ::read(fd, tail, sizeof tail) != 128) std::abort();
        ::close(fd);
        sum += static_cast<unsigned char>(tail[3]);
    }
    return sum;
}

// The reads the reader is bound to make: the 4-byte header and the 128-byte tail, after
// checking the file's kind and size. One read more than the floor above.
std::uint64_t HeaderAndTailLoop(const std::vector<std::string>& paths) {
    std::uint64_t sum = 0;
    char header[4], tail[128];
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
        if (::pread(fd, header, 4, 0) != 4 || ::pread(fd, tail, 128, st.st_size - 128) != 128) std::abort();
        ::close(fd);
        sum += static_cast<unsigned char>(tail[3]);
    }
    return sum;
}

std::uint64_t ReaderLoop(const std::vector<std::string>& paths) {
    std::uint64_t sum = 0;
    for (const std::string& path : paths) {
        tavrel::CFileMP3 mp3;
        if (!mp3.Read(path.c_str())) std::abort();
        sum += static_cast<unsigned char>(mp3.Record.Title[0]);
    }
    return sum;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;

    std::random_device random;
    const fs::path folder = fs::temp_directory_path() / ("tavrel-tag-bench-" + std::to_string(random()));
    fs::create_directories(folder);
    std::vector<std::string> paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.mp3", i);
        paths.push_back((folder / name).string());
        const std::string bytes = FileBytes(i);
        std::FILE* f = std::fopen(paths.back().c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
        std::fclose(f);
    }

    // Warm the cache and check that the loops see the same tags.
    const std::uint64_t check = BareLoop(paths);
    if (HeaderAndTailLoop(paths) != check || ReaderLoop(paths) != check) {
        std::fprintf(stderr, "the loops disagree\n");
        return 1;
    }

    using Loop = std::uint64_t (*)(const std::vector<std::string>&);
    const Loop loops[3] = {BareLoop, HeaderAndTailLoop, ReaderLoop};
    std::vector<double> times[3];
    for (int round = 0; round < rounds; ++round) {
        // Rotate which goes first, so that drift in the machine's speed hits all alike.
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            const auto start = Clock::now();
            volatile std::uint64_t sink = loops[which](paths);
            (void)sink;
            times[which].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    const double bare = Median(times[0]), both = Median(times[1]), reader = Median(times[2]);
    std::printf("files: %d, rounds: %d (medians)\n", count, rounds);
    std::printf("bare open/read 128 at end/close:      %8.2f ms  (%.2f us per file)\n", bare, 1000.0 * bare / count);
    std::printf("open/fstat/read 4 + 128/close:        %8.2f ms  (%.2f us per file)\n", both, 1000.0 * both / count);
    std::printf("CFileMP3::Read:                       %8.2f ms  (%.2f us per file)\n", reader, 1000.0 * reader / count);
    std::printf("ratio Read / bare:                    %8.3f  (target 1.15 or less)\n", reader / bare);
    std::printf("ratio header+tail reads / bare:       %8.3f  (the floor for a reader that reads the header)\n",
                both / bare);
    std::printf("ratio Read / header+tail reads:       %8.3f  (the reader's own work)\n", reader / both);
    return 0;
}
