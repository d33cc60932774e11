#include "tools/tavrel-tags/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/os/systemmessage.h"
#include "platform/text/encoding.h"

namespace tavrel {

std::string SystemReason(int code) {
    std::string reason = SystemText(code);
    // One reason closes a line of its own; Windows ends its sentences with a full stop.
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    // The system speaks its file-name encoding; the tool prints UTF-8.
    return NativeToUtf8(reason);
}

TextStream::TextStream(Which which) : stream_(which == Which::Output ? stdout : stderr) {
#ifdef _WIN32
    HANDLE handle = GetStdHandle(which == Which::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    // Only a console answers GetConsoleMode; a pipe, a file or the NUL device do not.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        console_ = true;
        handle_ = handle;
    }
#endif
}

bool TextStream::Write(std::string_view utf8) {
#ifdef _WIN32
    if (console_) {
        if (utf8.empty()) return true;
        const int size = static_cast<int>(utf8.size());
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
        // In pieces the console takes on every version of Windows, never between the two halves of
        // a surrogate pair.
        constexpr std::size_t kPiece = 8192;
        for (std::size_t done = 0; done < wide.size();) {
            std::size_t piece = std::min(kPiece, wide.size() - done);
            if (done + piece < wide.size() && IS_HIGH_SURROGATE(wide[done + piece - 1])) --piece;
            DWORD written = 0;
            if (!WriteConsoleW(handle_, wide.data() + done, static_cast<DWORD>(piece), &written, nullptr) ||
                written == 0) {
                consoleError_ = GetLastError();
                return false;
            }
            done += written;
        }
        return true;
    }
#endif
    errno = 0;
    const bool written = (utf8.empty() || std::fwrite(utf8.data(), 1, utf8.size(), stream_) == utf8.size()) &&
                         std::fflush(stream_) == 0 && !std::ferror(stream_);
    if (!written) streamError_ = errno;
    return written;
}

std::string TextStream::FailureReason() const {
#ifdef _WIN32
    if (console_) return SystemReason(static_cast<int>(consoleError_));
#endif
    // The C library's words for its own error numbers, on Windows too.
    return streamError_ ? std::string(std::strerror(streamError_)) : std::string("the output is closed");
}

bool TextStream::ReaderGone() const { return !console_ && streamError_ == EPIPE; }

void WriteErrorLine(std::string_view utf8) {
    // A line that cannot be written has nowhere else to go.
    TextStream(TextStream::Which::Error).Write(utf8);
}

Output::Output() {
    buffer_.reserve(kLimit + (1 << 14));
#ifdef F_SETPIPE_SZ
    // Into a pipe, as a script reads JSON Lines: a pipe that holds a whole buffer takes it in one
    // write while the reader keeps up, rather than stopping the tool at every 64 KiB (a tenth of a
    // listing's time went to that). Where the system refuses, the pipe stays as it is.
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode) && ::fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < static_cast<int>(kLimit))
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kLimit));
#endif
}

void Output::Flush() {
    if (!failed_ && !stream_.Write(buffer_)) failed_ = true;
    buffer_.clear();
}

bool Output::Finish() {
    Flush();
    if (!failed_) return true;
    if (!stream_.ReaderGone()) WriteErrorLine("tavrel-tags: write error: " + stream_.FailureReason() + "\n");
    return false;
}

}  // namespace tavrel
