// Reading and rewriting a settings file of 100,000 sections, against floors on the same bytes in
// the same run: reading the file line by line (std::getline), and writing it once more the way
// the store does (a temporary file, flushed to disk, renamed over the old one). The same is timed
// for a tenth of the sections: with linear work the ratios stay where they are. Last, the heap a
// store of the file holds, per byte of the file.
//
// Then the peak memory of reading, changing and rewriting files of several shapes (short lines,
// long lines, many sections, many keys), each in a process of its own, against the file's size:
// the growth of the process's peak resident size (VmHWM) over what it had before it read.
//
//   build/bench/settings/settings_bench [rounds] [megabytes of each peak-memory file, 0: none]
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
#include <sys/wait.h>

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

// The process's peak resident size so far, in bytes.
long long PeakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

// What a start and a close do with the file: read it, read the program's keys, write them, and
// rewrite the file. Prints the peak's growth over the peak before.
int PeakChild(const char* path) {
    const long long before = PeakResident();
    {
        tavrel::TMemIniFile file(path);
        benchmark::DoNotOptimize(file.ReadInteger("MainWindow", "Top", 140));
        benchmark::DoNotOptimize(file.ReadString("root", "directory", ""));
        file.WriteInteger("MainWindow", "Top", 12);
        file.WriteInteger("RightView", "COLUMN_01_WIDTH", 99);
        file.WriteString("root", "directory", "/music");
        file.UpdateFile();
    }
    std::printf("%lld\n", PeakResident() - before);
    return 0;
}

// Writes about `bytes` bytes of a shape to `path`, without holding them.
void WriteShape(const fs::path& path, const std::string& shape, long long bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    long long done = 0, n = 0;
    const auto flush = [&] {
        out << chunk;
        done += static_cast<long long>(chunk.size());
        chunk.clear();
    };
    if (shape == "long lines") {
        // A few values of a quarter of the file each.
        out << "[MainWindow]\r\nTop=1\r\n[Long]\r\n";
        for (int key = 0; key < 4; ++key) {
            out << "Value" << key << "=";
            for (long long i = 0; i < bytes / 4; i += 65536) out << std::string(65536, static_cast<char>('a' + key));
            out << "\r\n";
        }
        return;
    }
    if (shape != "many sections") chunk += "[MainWindow]\r\nTop=1\r\n";
    while (done < bytes) {
        if (shape == "short lines") chunk += "a=1\r\n";                        // five bytes a line
        else if (shape == "short lines, LF") chunk += "x\n";                   // two
        else if (shape == "many sections") chunk += "[S" + std::to_string(n) + "]\r\nk=v\r\n";
        else if (shape == "tiny sections, LF") chunk += "[" + std::to_string(n) + "]\n";
        else if (shape == "repeated sections") chunk += n % 2 ? "[a]\nk\n" : "[b]\nk\n";
        else chunk += "Key" + std::to_string(n) + "=" + std::to_string(n % 1000) + "\r\n";  // many keys
        ++n;
        if (chunk.size() >= 1 << 20) flush();
    }
    flush();
}

void MeasurePeaks(const fs::path& folder, const char* self, long long megabytes) {
    std::printf("\npeak memory, %lld MB files   peak growth    ratio to the file (target: 3 or less)\n", megabytes);
    for (const char* shape : {"short lines", "short lines, LF", "long lines", "many sections", "tiny sections, LF",
                              "repeated sections", "many keys"}) {
        const fs::path path = folder / "peak.ini";
        WriteShape(path, shape, megabytes << 20);
        const double size = double(fs::file_size(path));
        int out[2];
        if (::pipe(out) != 0) return;
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], 1);
            ::execl(self, self, "--peak", path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char text[64] = {};
        const ssize_t got = ::read(out[0], text, sizeof text - 1);
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        const double peak = got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atof(text) : -1;
        std::printf("%-20s %10.1f MB  %8.2f%s\n", shape, peak / double(1 << 20), peak / size,
                    peak < 0 ? "  (failed)" : "");
        std::fflush(stdout);
        fs::remove(path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak") return PeakChild(argv[2]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long long megabytes = argc > 2 ? std::atoll(argv[2]) : 100;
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
    if (megabytes > 0) MeasurePeaks(folder, argv[0], megabytes);
    fs::remove_all(folder);
    return 0;
}
