// A folder mounted through slowfs (bench/slowfs): every call answered after a set delay, and opens
// of files or folders held while a marker file exists, as on a share that is slow or whose server
// went away. Unmounted when it goes.
#pragma once

#ifndef _WIN32

#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrel::testing {

class SlowFs {
public:
    // Where slowfs is, when it was built (with libfuse3) and the machine has FUSE.
    static std::string Program() {
        const std::string program = std::string(TAVREL_BINARY_DIR) + "/bench/slowfs/slowfs";
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    }
    static bool Available() { return !Program().empty() && ::access("/dev/fuse", R_OK | W_OK) == 0; }

    SlowFs(const std::string& source, const std::string& mountPoint, std::vector<std::string> options)
        : mountPoint_(mountPoint) {
        std::filesystem::create_directories(mountPoint);
        struct stat before;
        if (::stat(mountPoint.c_str(), &before) != 0) return;
        std::vector<std::string> args = {Program(), source, mountPoint};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Mounted once the mount point is another device.
        for (int i = 0; i < 500; ++i) {
            struct stat now;
            if (::stat(mountPoint.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                mounted_ = true;
                break;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~SlowFs() {
        if (pid_ <= 0) return;
        // Lazy: a call still hanging inside must not keep the mount.
        const std::string command = "fusermount3 -u -z '" + mountPoint_ + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    SlowFs(const SlowFs&) = delete;
    SlowFs& operator=(const SlowFs&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::string mountPoint_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

}  // namespace tavrel::testing

#endif
