// tavrel-tags: prints the ID3v1 tags of MP3 files exactly as Tavrel reads them, one line per
// file, either for people or as JSON Lines for scripts.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/binaryfile.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/foldersearch.h"
#include "platform/text.h"
#include "tag/filemp3.h"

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
    "  --          the arguments that follow are paths, even when they start with \"-\"\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when one could not be, 2 for a usage error.\n";

// Standard output with one large buffer of its own: written when full and at the end only.
class Output {
public:
    ~Output() { Flush(); }
    std::string& Buffer() { return buffer_; }
    void LineDone() {
        if (buffer_.size() >= kLimit) Flush();
    }
    void Flush() {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
        std::fflush(stdout);
    }

private:
    static constexpr std::size_t kLimit = 1 << 18;
    std::string buffer_;
};

// Writes the reader's "cannot open" box to standard error, and remembers that it did, so a
// failed file gets exactly one line there.
class CountingStderrHost : public StderrDialogHost {
public:
    int ShowMessage(const MessageBoxRequest& request) override {
        ++shown;
        return StderrDialogHost::ShowMessage(request);
    }
    int shown = 0;
};

void AppendJsonString(std::string& out, std::string_view utf8) {
    static const char digits[] = "0123456789abcdef";
    out += '"';
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    out += digits[b >> 4];
                    out += digits[b & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void AppendHex(std::string& out, std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    out += '"';
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    out += '"';
}

void AppendJson(std::string& out, const FILE_MP3& r) {
    auto text = [&out](const char* key, const std::string& utf8) {
        out += '"';
        out += key;
        out += "\":";
        AppendJsonString(out, utf8);
        out += ',';
    };
    auto number = [&out](const char* key, long long value) {
        out += '"';
        out += key;
        out += "\":";
        out += std::to_string(value);
        out += ',';
    };
    out += '{';
    text("FullPath", NativeToUtf8(r.FullPath));
    text("FileName", NativeToUtf8(r.FileName));
    text("FolderPath", NativeToUtf8(r.FolderPath));
    number("FileSize", r.FileSize);
    number("TagChecked", r.TagChecked);
    text("Title", Cp932ToUtf8(r.Title));
    text("Artist", Cp932ToUtf8(r.Artist));
    text("Album", Cp932ToUtf8(r.Album));
    text("Comment", Cp932ToUtf8(r.Comment));
    text("Year", Cp932ToUtf8(r.Year));
    number("Track", r.Track);
    text("TrackText", Cp932ToUtf8(r.TrackText));
    number("Genre", r.Genre);
    text("GenreName", Cp932ToUtf8(r.GenreName));
    out += "\"raw\":{";
    const std::pair<const char*, const std::string*> raw[] = {
        {"FullPath", &r.FullPath}, {"FileName", &r.FileName}, {"FolderPath", &r.FolderPath},
        {"Title", &r.Title},       {"Artist", &r.Artist},     {"Album", &r.Album},
        {"Comment", &r.Comment},   {"Year", &r.Year},
    };
    for (const auto& [key, bytes] : raw) {
        if (key != raw[0].first) out += ',';
        out += '"';
        out += key;
        out += "\":";
        AppendHex(out, *bytes);
    }
    out += "}}\n";
}

// UTF-8 for a terminal line: control characters shown as \xNN so that one file stays one line.
void AppendVisible(std::string& out, std::string_view utf8) {
    static const char digits[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += ch;
        }
    }
}

void AppendReadable(std::string& out, const FILE_MP3& r) {
    AppendVisible(out, NativeToUtf8(r.FullPath));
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
    Lister(bool jsonl, Output& output, CountingStderrHost& host) : jsonl_(jsonl), output_(output), host_(host) {}

    void Path(const std::string& path) {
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
            Error(NativeToUtf8(folder) + ": the folder cannot be listed");
            return;
        }
        // "C:" names the drive's current folder, so nothing goes between it and the name.
        const std::string_view last = AnsiLastChar(folder);
        const bool joined = folder.empty() || EndsWithSeparator(folder) ||
                            (kNativePathRule == PathRule::Windows && last == ":");
        const std::string prefix = joined ? folder : folder + PathSeparator(kNativePathRule);
        FolderEntry entry;
        while (search.Next(entry)) File(prefix + entry.name);
    }

    void File(const std::string& path) {
        CFileMP3 mp3;
        const int shownBefore = host_.shown;
        if (!mp3.Read(path.c_str())) {
            // The reader already reported a failed open; the other failures are silent there.
            if (host_.shown == shownBefore) {
                Error(NativeToUtf8(NativeText("ファイル読み込みエラー: ") + path +
                                   NativeText(" の読み込みに失敗しました")));
            }
            failed_ = true;
            return;
        }
        if (jsonl_) {
            AppendJson(output_.Buffer(), mp3.Record);
        } else {
            AppendReadable(output_.Buffer(), mp3.Record);
        }
        output_.LineDone();
    }

    void Error(const std::string& utf8) {
        const std::string line = "tavrel-tags: " + utf8 + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        failed_ = true;
    }

    bool jsonl_;
    Output& output_;
    CountingStderrHost& host_;
    bool failed_ = false;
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
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "tavrel-tags: unknown option '%s'\nTry 'tavrel-tags --help'.\n",
                         NativeToUtf8(arg).c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        std::fputs("tavrel-tags: no PATH given\nTry 'tavrel-tags --help'.\n", stderr);
        return 2;
    }

    CountingStderrHost host;
    SetDialogHost(&host);
    Output output;
    Lister lister(jsonl, output, host);
    for (const std::string& path : paths) lister.Path(path);
    output.Flush();
    SetDialogHost(nullptr);
    return lister.failed() ? 1 : 0;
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
