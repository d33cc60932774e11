// One MP3 file's size, paths and ID3v1 tag.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/os/binaryfile.h"
#include "platform/text/text.h"
#include "tag/genre.h"

namespace tavrel {

// Text fields are byte strings: tag bytes as stored in the file (code page 932), paths in the
// platform's file-name encoding.
struct FILE_MP3 {
    std::int64_t FileSize = 0;  // 64-bit so that files over 2 GiB still have their tag read
    std::int32_t TagChecked = 0;
    std::string FullPath;
    std::string FileName;
    std::string FolderPath;
    std::int32_t ReservedNumber = 0;
    std::string ReservedText;
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Comment;
    std::string Year;
    std::uint8_t Track = 255;  // 255: no track number
    std::string TrackText;
    std::uint8_t Genre = 255;  // 255: no tag
    std::string GenreName;
    std::array<std::string, 18> ExtraTexts;
};

// Why a read failed, for a caller that reports it in its own words (the reader itself shows a box
// for a failed open only).
struct ReadFailure {
    enum class Step {
        None,  // the read succeeded
        Open,  // the file could not be opened
        Read,  // it opened, but its length, header or tag could not be read
    };
    Step step = Step::None;
    FileError error;
};

// What the reader takes from one file, fetched in one go (on any thread, with no box): whether it
// opened, its length, its first bytes and the bytes of its tag, and the failure that stopped the
// fetch. The reader fills a record from these exactly as from the file itself, so a file fetched
// ahead of its turn reads as it did when it was fetched.
struct FetchedFile {
    bool opened = false;
    std::int64_t length = -1;  // -1: the length could not be determined
    bool headerRead = false;   // the first min(4, length) bytes are in `header`
    std::size_t headerCount = 0;
    std::array<char, 4> header{};
    bool tagRead = false;  // the last 128 bytes are in `tag` (only for a file longer than that)
    std::array<unsigned char, 128> tag{};
    FileError error;  // why the fetch stopped, when it stopped early
};

// Opens the file at `path` and reads what the reader needs: the first 4 bytes when `header` is
// set, the last 128 when the file is longer than that. Nothing else is read.
FetchedFile FetchFile(const char* path, bool header = true);
// The same for the entry `name` of a folder held open, whose path is `path`.
FetchedFile FetchFileIn(const HeldFolder& folder, const std::string& name, const std::string& path,
                        bool header = true);

class CFileMP3 {
public:
    FILE_MP3 Record;

    CFileMP3();
    CFileMP3(const CFileMP3&) = delete;
    CFileMP3& operator=(const CFileMP3&) = delete;

    void Clear();
    static void ClearRecord(FILE_MP3& record);

    // Reads the file at `path` into the object's own record.
    bool Read(const char* path);
    // Fills `record` from the file without clearing it first; `header`, when given, receives the
    // first 4 bytes of the file. Paths split by `rule`.
    bool ReadInto(const char* path, FILE_MP3& record, char* header,
                  PathRule rule = kNativePathRule);
    // As Read, from bytes fetched from the file at `path` beforehand (FetchFile): the same
    // record, the same failure and the same box as reading the file then.
    bool ReadFetched(const char* path, const FetchedFile& bytes);
    bool ReadFetchedInto(const char* path, const FetchedFile& bytes, FILE_MP3& record, char* header,
                         PathRule rule = kNativePathRule);
    // Why the last Read or ReadInto returned false; Step::None after one that returned true.
    const ReadFailure& Failure() const { return failure_; }

    // Replaces trailing 0x20 bytes of a zero-terminated text with zero bytes, in place.
    static void CutTrailingBlanks(char* text);
    static const char* GetGenreName(std::uint8_t code);

private:
    bool Fail(ReadFailure::Step step, const FileError& error) {
        failure_ = {step, error};
        return false;
    }

    ReadFailure failure_;
};

}  // namespace tavrel
