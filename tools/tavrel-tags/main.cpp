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
#endif

#include "filelist/listing/folderlisting.h"
#include "platform/dialogs/dialogs.h"
#include "platform/os/binaryfile.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"
#include "tag/filemp3.h"
#include "tools/tavrel-tags/lineformat.h"
#include "tools/tavrel-tags/output.h"
#include "version.h"

namespace tavrel {
namespace {

constexpr const char* kUsage =
    "usage: tavrel-tags [--jsonl] PATH...\n"
    "\n"
    "Prints the ID3v1 tag of each MP3 file as Tavrel reads it. A PATH that is a folder stands\n"
    "for its *.mp3 entries (letter case ignored, not its sub-folders); any other PATH is read\n"
    "as one file. Tag texts are decoded from code page 932. The output is UTF-8; on Windows a\n"
    "console is given the characters themselves, whatever its code page.\n"
    "\n"
    "  --jsonl     one JSON object per file, with each field's bytes in hex under \"raw\"\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "  --          the arguments that follow are paths, even when they start with \"-\"\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when one could not be or the output could not\n"
    "be written, 2 for a usage error.\n";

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
        // The window's listing rule: entries in the search's order, and no more read of each file
        // than the window reads. The tool waits for each answer anyway, so it reads each file
        // itself while the storage answers at once, and reads ahead once it proves slow.
        FolderListing listing(folder, ReadAheadPool::Default(), FolderListing::Start::WhenSlow);
        ListedFile file;
        while (!output_.Failed() && listing.Next(file)) File(file.path, &file.bytes);
        if (!listing.Searched()) Error(folder, SystemReason(listing.SearchError()));
    }

    void File(const std::string& path, const FetchedFile* fetched = nullptr) {
        CFileMP3& mp3 = mp3_;  // one reader for all files, cleared each time: its texts keep their memory
        mp3.Clear();
        if (!(fetched != nullptr ? mp3.ReadFetched(path.c_str(), *fetched) : mp3.Read(path.c_str()))) {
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
        // The files before it first, so that a terminal that shows both streams shows them in order.
        output_.Flush();
        WriteErrorLine(line);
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
            WriteErrorLine("tavrel-tags: unknown option '" + shown + "'\nTry 'tavrel-tags --help'.\n");
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        WriteErrorLine("tavrel-tags: no PATH given\nTry 'tavrel-tags --help'.\n");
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
