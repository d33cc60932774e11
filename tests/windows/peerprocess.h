// tavrel-peer.exe run as a separate process, standing in for a player: a real top-level window of
// the player's class whose printed lines the test reads.
#pragma once

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/waituntil.h"
#include "tests/windows/winfixture.h"

namespace tavrel::testing {

using Lines = std::vector<std::string>;

// A helper program that the build puts beside the test.
inline std::string HelperPath(const char* name) { return ExecutableFolder() + name; }

// tavrel-peer.exe as a separate process; its standard output is read line by line.
class PeerProcess {
public:
    explicit PeerProcess(const std::string& windowClass, const std::string& options = "") : class_(windowClass) {
        std::string command = "\"" + HelperPath("tavrel-peer.exe") + "\" \"" + windowClass + "\"";
        if (!options.empty()) command += " " + options;
        const PipedProcess piped = StartWithPipedOutput(command);
        read_ = piped.output;
        process_ = piped.process;
        if (!read_) return;
        reader_ = std::thread([this] { ReadLines(); });
    }

    ~PeerProcess() {
        Close();
        if (reader_.joinable()) reader_.join();
        if (read_) CloseHandle(read_);
        if (process_) CloseHandle(process_);
    }

    // True once the peer printed "ready": its window can be found.
    bool WaitReady() {
        return process_ && WaitUntil([this] {
                   std::lock_guard<std::mutex> lock(mutex_);
                   return ready_;
               });
    }

    // The lines printed after "ready", once there are at least `count` of them (or after the
    // wait gave up).
    Lines WaitForLines(std::size_t count) {
        WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return lines_.size() >= count;
        });
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    // Sends a message only the test sends and waits for its line: every message the operations
    // sent before it has been printed by then.
    Lines LinesAfterBarrier() {
        const HWND window = FindWindowA(class_.c_str(), nullptr);
        DWORD_PTR result = 0;
        SendMessageTimeoutA(window, WM_USER, 0, 999999, SMTO_BLOCK, 5000, &result);
        const std::string barrier = "msg=1024 wparam=0x00000000 lparam=999999";
        WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return std::find(lines_.begin(), lines_.end(), barrier) != lines_.end();
        });
        std::lock_guard<std::mutex> lock(mutex_);
        Lines lines = lines_;
        const auto at = std::find(lines.begin(), lines.end(), barrier);
        if (at == lines.end()) return {"<no barrier line>"};
        lines.erase(at, lines.end());
        return lines;
    }

    // Closes the peer's window and waits for the process to end.
    void Close() {
        if (!process_ || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return;
        if (const HWND window = FindWindowA(class_.c_str(), nullptr)) PostMessageA(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 10000);
    }

private:
    void ReadLines() {
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            pending.append(buffer, got);
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::lock_guard<std::mutex> lock(mutex_);
                if (!ready_ && line == "ready")
                    ready_ = true;
                else
                    lines_.push_back(line);
            }
        }
    }

    std::string class_;
    HANDLE read_ = nullptr;
    HANDLE process_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    bool ready_ = false;
    Lines lines_;
};

}  // namespace tavrel::testing
