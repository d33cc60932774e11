// tavrel-tags: prints the ID3v1 tags of MP3 files exactly as Tavrel reads them, one line per
// file, either for people or as JSON Lines for scripts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "platform/dialogs/dialogs.h"
#include "platform/os/binaryfile.h"
#include "platform/os/foldersearch.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"
#include "tag/filemp3.h"
#include "tools/tavrel-tags/lineformat.h"
#include "version.h"

namespace tavrel {
namespace {

constexpr const char* kUsage =
    "usage: tavrel-tags [--jsonl] PATH...\n"
    "\n"
    "Prints the ID3v1 tag of each MP3 file as Tavrel reads it. A PATH that is a folder stands\n"
    "for its *.mp3 entries (letter case ignored, not its sub-folders); any other PATH is read\n"
    "as one file. Tag texts are decoded from code page 932; everything is printed as UTF-8.\n"
    "\n"
    "  --jsonl     one JSON object per file, with each field's bytes in hex under \"raw\"\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "  --          the arguments that follow are paths, even when they start with \"-\"\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when one could not be or the output could not\n"
    "be written, 2 for a usage error.\n";

// The system's words for an error code: errno's, or on Windows GetLastError's.
std::string SystemReason(int code) {
#ifdef _WIN32
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string reason(buffer ? buffer : "", length);
    if (buffer) LocalFree(buffer);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                               reason.back() == '.'))
        reason.pop_back();
    if (reason.empty()) reason = "error " + std::to_string(code);
    // The system speaks its ANSI code page; the tool prints UTF-8.
    return NativeToUtf8(reason);
#else
    return std::strerror(code);
#endif
}

// Standard output with one large buffer of its own: written when full and at the end only. A
// write that fails is remembered, and nothing more is written.
class Output {
public:
    Output() { buffer_.reserve(kLimit + (1 << 14)); }
    std::string& Buffer() { return buffer_; }
    void LineDone() {
        if (buffer_.size() >= kLimit) Flush();
    }
    void Flush() {
        if (failed_) {
            buffer_.clear();
            return;
        }
        errno = 0;
        const bool written = (buffer_.empty() || std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size()) &&
                             std::fflush(stdout) == 0 && !std::ferror(stdout);
        buffer_.clear();
        if (!written) {
            failed_ = true;
            error_ = errno;
        }
    }
    bool Failed() const { return failed_; }
    // Flushes what is left and, when a write failed, says so on standard error. A reader that went
    // away (a closed pipe, as `| head` leaves it) is no error worth a line. True when all went out.
    bool Finish() {
        Flush();
        if (!failed_) return true;
        if (error_ != EPIPE) {
            const std::string line = "tavrel-tags: write error: " + (error_ ? SystemReason(error_) : std::string("the output is closed")) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
        return false;
    }

private:
    static constexpr std::size_t kLimit = 1 << 18;
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

// Takes the reader's "cannot open" box and shows nothing: the tool says why in a line of its own.
class SilentHost : public StderrDialogHost {
public:
    int ShowMessage(const MessageBoxRequest&) override { return 1; }  // OK
};

// Why a read failed, in the words of a shell tool.
std::string FailureReason(const ReadFailure& failure) {
    const FileError& error = failure.error;
    std::string reason;
    switch (error.kind) {
        case FileError::Kind::Folder:
#ifdef _WIN32
            reason = "Is a directory";
#else
            reason = SystemReason(EISDIR);
#endif
            break;
        case FileError::Kind::NotRegular: reason = "Not a regular file"; break;
        case FileError::Kind::Short: reason = "the file ends before its tag"; break;
        case FileError::Kind::System: reason = SystemReason(error.code); break;
        case FileError::Kind::None: reason = "cannot be read"; break;
    }
    return failure.step == ReadFailure::Step::Read ? "read error: " + reason : reason;
}

class Lister {
public:
    Lister(bool jsonl, Output& output) : jsonl_(jsonl), output_(output) {}

    void Path(const std::string& path) {
        // Nobody reads what follows.
        if (output_.Failed()) return;
        if (DirectoryExists(path)) {
            Folder(path);
        } else {
            File(path);
        }
    }
    bool failed() const { return failed_; }

private:
    void Folder(const std::string& folder) {
        FolderSearch search;
        if (!search.Open(folder, "*.mp3")) {
            Error(folder, SystemReason(search.Error()));
            return;
        }
        // "C:" names the drive's current folder, so nothing goes between it and the name.
        const bool driveOnly = kNativePathRule == PathRule::Windows && AnsiLastChar(folder) == ":";
        FolderEntry entry;
        while (search.Next(entry) && !output_.Failed())
            File(driveOnly ? folder + entry.name : JoinFolderPath(folder, entry.name));
    }

    void File(const std::string& path) {
        CFileMP3& mp3 = mp3_;  // one reader for all files, cleared each time: its texts keep their memory
        mp3.Clear();
        if (!mp3.Read(path.c_str())) {
            Error(path, FailureReason(mp3.Failure()));
            return;
        }
        if (jsonl_) {
            json_.Append(output_.Buffer(), mp3.Record);
        } else {
            AppendReadable(output_.Buffer(), mp3.Record);
        }
        output_.LineDone();
    }

    // "tavrel-tags: PATH: reason", the path as a readable line writes it.
    void Error(const std::string& path, const std::string& reason) {
        std::string line = "tavrel-tags: ";
        AppendVisibleName(line, path);
        line += ": ";
        AppendVisible(line, reason);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        failed_ = true;
    }

    bool jsonl_;
    Output& output_;
    bool failed_ = false;
    CFileMP3 mp3_;
    JsonLineWriter json_;
};

int Run(int argc, char** argv) {
    bool jsonl = false;
    bool optionsEnd = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "--jsonl") {
            jsonl = true;
        } else if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            Output output;
            output.Buffer() = kUsage;
            return output.Finish() ? 0 : 1;
        } else if (!optionsEnd && arg == "--version") {
            Output output;
            output.Buffer() = "tavrel-tags " TAVREL_VERSION "\n";
            return output.Finish() ? 0 : 1;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            std::string shown;
            AppendVisibleName(shown, arg);
            std::fprintf(stderr, "tavrel-tags: unknown option '%s'\nTry 'tavrel-tags --help'.\n", shown.c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        std::fputs("tavrel-tags: no PATH given\nTry 'tavrel-tags --help'.\n", stderr);
        return 2;
    }

    SilentHost host;
    SetDialogHost(&host);
    Output output;
    Lister lister(jsonl, output);
    for (const std::string& path : paths) lister.Path(path);
    const bool written = output.Finish();
    SetDialogHost(nullptr);
    return lister.failed() || !written ? 1 : 0;
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
#ifdef _WIN32
    // UTF-8 bytes out exactly as made: no line-end translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return tavrel::Run(argc, argv);
}
