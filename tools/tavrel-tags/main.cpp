// tavrel-tags: prints the ID3v1 tags of MP3 files exactly as Tavrel reads them, one line per
// file, either for people or as JSON Lines for scripts.
#include <array>
#include <cerrno>
#include <charconv>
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

// Appends a literal without measuring it at run time.
template <std::size_t N>
void Put(std::string& out, const char (&literal)[N]) {
    out.append(literal, N - 1);
}

// Appends `utf8` as a JSON string; runs of bytes that need no escape are copied in one piece.
// DEL and the C1 controls (U+0080 to U+009F), which JSON lets through, are escaped too: a
// terminal would act on them.
void AppendJsonString(std::string& out, std::string_view utf8) {
    static const char digits[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out.append(utf8.data() + run, i - run);
            const auto c = static_cast<unsigned char>(utf8[i + 1]);
            const char escape[6] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
            out.append(escape, sizeof escape);
            run = i + 2;
            ++i;
            continue;
        }
        if (b >= 0x20 && b != 0x7F && b != '"' && b != '\\') continue;
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (b) {
            case '"': Put(out, "\\\""); break;
            case '\\': Put(out, "\\\\"); break;
            case '\b': Put(out, "\\b"); break;
            case '\f': Put(out, "\\f"); break;
            case '\n': Put(out, "\\n"); break;
            case '\r': Put(out, "\\r"); break;
            case '\t': Put(out, "\\t"); break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', digits[b >> 4], digits[b & 15]};
                out.append(escape, sizeof escape);
            }
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

// Appends the bytes as a JSON string of lower-case hex digits, two per byte.
void AppendHex(std::string& out, std::string_view bytes) {
    static const auto pairs = [] {
        std::array<char, 512> table{};
        const char digits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            table[2 * b] = digits[b >> 4];
            table[2 * b + 1] = digits[b & 15];
        }
        return table;
    }();
    out += '"';
    for (const char ch : bytes) out.append(&pairs[2 * static_cast<unsigned char>(ch)], 2);
    out += '"';
}

// One JSON object for the record, keys in the record's order, then the raw bytes. The folder's
// UTF-8 form comes from the caller, which decodes it once per folder.
void AppendJson(std::string& out, const FILE_MP3& r, const std::string& folderUtf8) {
    auto number = [&out](long long value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, static_cast<std::size_t>(end - digits));
    };
    Put(out, "{\"FullPath\":");
    AppendJsonString(out, NativeToUtf8(r.FullPath));
    Put(out, ",\"FileName\":");
    AppendJsonString(out, NativeToUtf8(r.FileName));
    Put(out, ",\"FolderPath\":");
    AppendJsonString(out, folderUtf8);
    Put(out, ",\"FileSize\":");
    number(r.FileSize);
    Put(out, ",\"TagChecked\":");
    number(r.TagChecked);
    Put(out, ",\"Title\":");
    AppendJsonString(out, Cp932ToUtf8(r.Title));
    Put(out, ",\"Artist\":");
    AppendJsonString(out, Cp932ToUtf8(r.Artist));
    Put(out, ",\"Album\":");
    AppendJsonString(out, Cp932ToUtf8(r.Album));
    Put(out, ",\"Comment\":");
    AppendJsonString(out, Cp932ToUtf8(r.Comment));
    Put(out, ",\"Year\":");
    AppendJsonString(out, Cp932ToUtf8(r.Year));
    Put(out, ",\"Track\":");
    number(r.Track);
    Put(out, ",\"TrackText\":");
    AppendJsonString(out, r.TrackText);  // decimal digits
    Put(out, ",\"Genre\":");
    number(r.Genre);
    Put(out, ",\"GenreName\":");
    AppendJsonString(out, Cp932ToUtf8(r.GenreName));
    Put(out, ",\"raw\":{\"FullPath\":");
    AppendHex(out, r.FullPath);
    Put(out, ",\"FileName\":");
    AppendHex(out, r.FileName);
    Put(out, ",\"FolderPath\":");
    AppendHex(out, r.FolderPath);
    Put(out, ",\"Title\":");
    AppendHex(out, r.Title);
    Put(out, ",\"Artist\":");
    AppendHex(out, r.Artist);
    Put(out, ",\"Album\":");
    AppendHex(out, r.Album);
    Put(out, ",\"Comment\":");
    AppendHex(out, r.Comment);
    Put(out, ",\"Year\":");
    AppendHex(out, r.Year);
    Put(out, "}}\n");
}

// Text for a terminal line, so that one file stays one line and the line reads back to its
// bytes: a backslash is written "\\"; a control byte (C0, DEL), each byte of a C1 control
// (U+0080 to U+009F, which terminals also act on) and each byte that is not part of well-formed
// UTF-8 are written \xNN. Everything else is copied.
void AppendVisible(std::string& out, std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    const auto escape = [&](unsigned char b) {
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) escape(b);
            else if (b == '\\') out += "\\\\";
            else out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t length = DecodeUtf8At(text, i, c);
        if (length == 0) {
            escape(b);
            ++i;
        } else if (c <= 0x9F) {
            for (std::size_t k = 0; k < length; ++k) escape(static_cast<unsigned char>(text[i + k]));
            i += length;
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
}

// A name for a terminal line: on Linux its own bytes (UTF-8, or escaped where they are not); on
// Windows the ANSI code page's, as UTF-8.
void AppendVisibleName(std::string& out, std::string_view native) {
#ifdef _WIN32
    AppendVisible(out, NativeToUtf8(native));
#else
    AppendVisible(out, native);
#endif
}

void AppendReadable(std::string& out, const FILE_MP3& r) {
    AppendVisibleName(out, r.FullPath);
    out += "  [";
    out += std::to_string(r.FileSize);
    out += " bytes]  ";
    if (r.TagChecked == 0) {
        out += "not examined (128 bytes or less)\n";
        return;
    }
    bool any = false;
    auto field = [&](const char* label, const std::string& cp932) {
        if (cp932.empty()) return;
        out += any ? " | " : "";
        out += label;
        out += ' ';
        AppendVisible(out, Cp932ToUtf8(cp932));
        any = true;
    };
    field("track", r.TrackText);
    field("title", r.Title);
    field("artist", r.Artist);
    field("album", r.Album);
    field("year", r.Year);
    if (r.Genre != 255) {
        out += any ? " | " : "";
        out += "genre ";
        if (!r.GenreName.empty()) {
            AppendVisible(out, Cp932ToUtf8(r.GenreName));
            out += ' ';
        }
        out += '(' + std::to_string(r.Genre) + ')';
        any = true;
    }
    field("comment", r.Comment);
    out += any ? "\n" : "no tag\n";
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
            // Files of one folder share their folder path: decode it once.
            if (!folderKnown_ || mp3.Record.FolderPath != folderRaw_) {
                folderRaw_ = mp3.Record.FolderPath;
                folderUtf8_ = NativeToUtf8(folderRaw_);
                folderKnown_ = true;
            }
            AppendJson(output_.Buffer(), mp3.Record, folderUtf8_);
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
    bool folderKnown_ = false;
    std::string folderRaw_, folderUtf8_;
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
