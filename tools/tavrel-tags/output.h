// Where the tool's text goes. Everything it prints is made as UTF-8. A pipe or a file receives
// those bytes; a Windows console receives the characters through the console's wide-character
// call, so that names and tags show as they are whatever the console's code page (a Japanese
// Command Prompt reads bytes as code page 932, which would turn UTF-8 into other characters).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tavrel {

// The system's words for an error code: errno's, or on Windows GetLastError's; as UTF-8.
std::string SystemReason(int code);

// Standard output or standard error, written in one of the two ways above.
class TextStream {
public:
    enum class Which { Output, Error };
    explicit TextStream(Which which);

    // True when the stream is a console (on Windows; a terminal elsewhere is a stream like any).
    bool IsConsole() const { return console_; }
    // Writes all of `utf8` (well-formed UTF-8) and flushes it. False when that failed.
    bool Write(std::string_view utf8);
    // After a failed Write: why, in words; and whether the reader went away (a closed pipe, as
    // `| head` leaves it), which is no error worth a line.
    std::string FailureReason() const;
    bool ReaderGone() const;

private:
    std::FILE* stream_;
    bool console_ = false;
    void* handle_ = nullptr;  // the console's handle
    int streamError_ = 0;     // errno of a failed stream write
    unsigned long consoleError_ = 0;
};

// Writes one line to standard error, as the tool's error lines are written.
void WriteErrorLine(std::string_view utf8);

// Standard output with one large buffer of its own: written when full and at the end only. A
// write that fails is remembered, and nothing more is written.
class Output {
public:
    Output();
    std::string& Buffer() { return buffer_; }
    void LineDone() {
        if (buffer_.size() >= kLimit) Flush();
    }
    void Flush();
    bool Failed() const { return failed_; }
    // Flushes what is left and, when a write failed, says so on standard error, unless the reader
    // went away. True when all went out.
    bool Finish();

private:
    static constexpr std::size_t kLimit = 1 << 18;
    TextStream stream_{TextStream::Which::Output};
    std::string buffer_;
    bool failed_ = false;
};

}  // namespace tavrel
