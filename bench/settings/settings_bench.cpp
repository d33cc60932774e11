// Reading and rewriting a settings file of 100,000 sections, against floors on the same bytes in
// the same run: reading the file line by line (std::getline), and writing it once more the way
// the store does (a temporary file, flushed to disk, renamed over the old one). The same is timed
// for a tenth of the sections: with linear work the ratios stay where they are. Last, the heap a
// store of the file holds, per byte of the file.
//
//   build/bench/settings/settings_bench [rounds]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings/memini.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string MakeFile(int sections) {
    std::string text;
    for (int i = 0; i < sections; ++i) {
        text += "[Section " + std::to_string(i) + "]\r\n";
        text += "Key=value " + std::to_string(i) + "\r\n";
        text += "Width=" + std::to_string(i % 500) + "\r\n\r\n";
    }
    return text;
}

template <typename F>
double Median(int rounds, F&& run) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Result {
    double read, readFloor, write, writeFloor, heapPerByte;
};

Result Measure(const fs::path& folder, int sections, int rounds) {
    const fs::path path = folder / ("tavrel-" + std::to_string(sections) + ".ini");
    const std::string text = MakeFile(sections);
    std::ofstream(path, std::ios::binary) << text;

    Result r{};
    r.readFloor = Median(rounds, [&] {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        std::size_t lines = 0;
        while (std::getline(in, line)) lines += line.size() > 0;
        benchmark::DoNotOptimize(lines);
    });
    r.read = Median(rounds, [&] {
        tavrel::TMemIniFile file(path.string());
        benchmark::DoNotOptimize(file.ReadInteger("Section " + std::to_string(sections - 1), "width", 0));
    });
    const std::size_t heapBefore = mallinfo2().uordblks;
    tavrel::TMemIniFile file(path.string());
    r.heapPerByte = double(mallinfo2().uordblks - heapBefore) / double(text.size());
    file.WriteInteger("Section 0", "Width", 1);
    r.write = Median(rounds, [&] { file.UpdateFile(); });
    const std::string written = file.ReadString("Section 0", "Width", "") == "1" ? text : std::string();
    const fs::path temp = folder / "floor.tmp";
    r.writeFloor = Median(rounds, [&] {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, written.data(), written.size()) != static_cast<ssize_t>(written.size()) ||
            ::fsync(fd) != 0) {
            std::perror("floor");
            std::exit(1);
        }
        ::close(fd);
        fs::rename(temp, folder / "floor.ini");
    });
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char pattern[] = "/tmp/tavrel-settings-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;

    std::printf("sections   read: floor    store  ratio   write: floor    store  ratio   heap/byte\n");
    for (const int sections : {10000, 100000}) {
        const Result r = Measure(folder, sections, rounds);
        std::printf("%8d  %9.1f ms %6.1f ms %6.2f  %9.1f ms %6.1f ms %6.2f  %10.1f\n", sections, r.readFloor * 1e3,
                    r.read * 1e3, r.read / r.readFloor, r.writeFloor * 1e3, r.write * 1e3, r.write / r.writeFloor,
                    r.heapPerByte);
    }
    // Work that grew with the square of the sections would multiply the ratios by ten from one
    // line to the next; linear work keeps them about where they are.
    std::printf("targets: read ratio 30 or less, write ratio 4 or less, for both sizes\n");
    fs::remove_all(folder);
    return 0;
}
