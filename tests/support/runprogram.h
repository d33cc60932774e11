// A program run to its end by a test, with an environment of its own.
#pragma once

#ifndef _WIN32

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tavrel::testing {

// Runs `args` (the program's path first) and waits for it: its wait status, or -1 when it could
// not be started. Each "NAME=value" of `environment` replaces or adds that variable for the program
// alone; the test's own environment stays as it is.
inline int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view name = std::string_view(*entry).substr(0, std::string_view(*entry).find('='));
        bool replaced = false;
        for (const std::string& own : environment) replaced = replaced || own.substr(0, own.find('=')) == name;
        if (!replaced) envp.push_back(*entry);
    }
    for (const std::string& own : environment) envp.push_back(const_cast<char*>(own.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace tavrel::testing

#endif
