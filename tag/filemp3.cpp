#include "tag/filemp3.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/dialogs/dialogs.h"
#include "platform/os/binaryfile.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"

namespace tavrel {

namespace {

constexpr std::int64_t kTagSize = 128;

// Stores at most `length` bytes of a tag field in `field`, stopping before a zero byte, without
// the trailing blanks (CutTrailingBlanks' rule, in one pass and into the text's own memory).
void TakeField(std::string& field, const unsigned char* tag, std::size_t offset, std::size_t length) {
    const char* const from = reinterpret_cast<const char*>(tag + offset);
    const void* const zero = std::memchr(from, '\0', length);
    std::size_t size = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - from) : length;
    while (size > 0 && from[size - 1] == ' ') --size;
    field.assign(from, size);
}

// Each genre's name and its length, looked up in the table once for all files.
struct GenreName {
    const char* name;
    std::size_t length;
};
const std::array<GenreName, 256>& GenreNames() {
    static const std::array<GenreName, 256> names = [] {
        std::array<GenreName, 256> table{};
        for (std::size_t code = 0; code < table.size(); ++code) {
            const char* name = CFileMP3::GetGenreName(static_cast<std::uint8_t>(code));
            table[code] = {name, std::strlen(name)};
        }
        return table;
    }();
    return names;
}

void ReportOpenFailure(const char* path) {
    ShowMessageBox(DialogText(path) + ProgramText(texts::kCannotOpen), ProgramText(texts::kOpenFailedCaption),
                   kMbOk | kMbIconHand | kMbTopmost, BoxOwner::None);
}

}  // namespace

CFileMP3::CFileMP3() { Clear(); }

void CFileMP3::Clear() { ClearRecord(Record); }

void CFileMP3::ClearRecord(FILE_MP3& record) {
    record.FileSize = 0;
    record.TagChecked = 0;
    record.FullPath.clear();
    record.FileName.clear();
    record.FolderPath.clear();
    record.ReservedNumber = 0;
    record.ReservedText.clear();
    record.Title.clear();
    record.Artist.clear();
    record.Album.clear();
    record.Comment.clear();
    record.Year.clear();
    record.Track = 255;
    record.TrackText.clear();
    record.Genre = 255;
    record.GenreName.clear();
    for (std::string& text : record.ExtraTexts) text.clear();
}

bool CFileMP3::Read(const char* path) {
    char header[5] = {' ', ' ', ' ', ' ', '\0'};
    return ReadInto(path, Record, header);
}

bool CFileMP3::ReadFetched(const char* path, const FetchedFile& bytes) {
    char header[5] = {' ', ' ', ' ', ' ', '\0'};
    return ReadFetchedInto(path, bytes, Record, header);
}

namespace {

// What FetchFile reads, from a file that `open` opens.
template <typename Open>
FetchedFile Fetch(bool header, Open open) {
    FetchedFile bytes;
    BinaryFile file;
    if (!open(file)) {
        bytes.error = file.Error();
        return bytes;
    }
    bytes.opened = true;
    bytes.length = file.Length();
    if (bytes.length < 0) {
        bytes.error = file.Error();
        return bytes;
    }
    if (header) {
        // A file shorter than the header gives what it has.
        bytes.headerCount = static_cast<std::size_t>(bytes.length < 4 ? bytes.length : 4);
        if (!file.ReadAt(0, bytes.header.data(), bytes.headerCount)) {
            bytes.error = file.Error();
            return bytes;
        }
        bytes.headerRead = true;
    }
    if (bytes.length <= kTagSize) return bytes;
    if (!file.ReadAt(bytes.length - kTagSize, bytes.tag.data(), bytes.tag.size())) {
        bytes.error = file.Error();
        return bytes;
    }
    bytes.tagRead = true;
    return bytes;
}

}  // namespace

FetchedFile FetchFile(const char* path, bool header) {
    return Fetch(header, [&](BinaryFile& file) { return file.Open(path == nullptr ? "" : path); });
}

FetchedFile FetchFileIn(const HeldFolder& folder, const std::string& name, const std::string& path, bool header) {
    return Fetch(header, [&](BinaryFile& file) { return file.OpenIn(folder, name, path); });
}

bool CFileMP3::ReadInto(const char* path, FILE_MP3& record, char* header, PathRule rule) {
    if (path == nullptr) path = "";
    return ReadFetchedInto(path, FetchFile(path, header != nullptr), record, header, rule);
}

bool CFileMP3::ReadFetchedInto(const char* path, const FetchedFile& bytes, FILE_MP3& record, char* header,
                               PathRule rule) {
    if (path == nullptr) path = "";
    failure_ = {};
    if (!bytes.opened) {
        ReportOpenFailure(path);
        return Fail(ReadFailure::Step::Open, bytes.error);
    }
    record.FullPath = path;
    // ExtractFileName and ExtractFilePath, from one scan, into the texts' own memory.
    const std::string_view full = record.FullPath;
    const std::size_t delimiter = LastPathDelimiter(full, rule);
    if (delimiter == std::string_view::npos) {
        record.FileName.assign(full);
        record.FolderPath.clear();
    } else {
        record.FileName.assign(full.substr(delimiter + 1));
        record.FolderPath.assign(full.substr(0, delimiter + 1));
    }

    record.FileSize = bytes.length;
    if (record.FileSize < 0) return Fail(ReadFailure::Step::Read, bytes.error);
    // A file shorter than the header is not a failure: what it has is read, the rest of the
    // buffer keeps its blanks. Only an error of the read itself fails.
    if (header != nullptr) {
        if (!bytes.headerRead) return Fail(ReadFailure::Step::Read, bytes.error);
        std::memcpy(header, bytes.header.data(), bytes.headerCount);
    }
    if (record.FileSize <= kTagSize) return true;

    if (!bytes.tagRead) return Fail(ReadFailure::Step::Read, bytes.error);
    const unsigned char* tag = bytes.tag.data();
    if (std::memcmp(tag, "TAG", 3) == 0) {
        TakeField(record.Title, tag, 3, 30);
        TakeField(record.Artist, tag, 33, 30);
        TakeField(record.Album, tag, 63, 30);
        TakeField(record.Year, tag, 93, 4);
        if (tag[125] == 0) {
            TakeField(record.Comment, tag, 97, 28);
            record.Track = tag[126] == 0 ? 255 : tag[126];
        } else {
            TakeField(record.Comment, tag, 97, 30);
            record.Track = 255;
        }
        record.Genre = tag[127];
        const GenreName& genre = GenreNames()[record.Genre];
        record.GenreName.assign(genre.name, genre.length);
        if (record.Track != 255) record.TrackText = std::to_string(record.Track);
    }
    record.TagChecked = 1;
    return true;
}

void CFileMP3::CutTrailingBlanks(char* text) {
    for (std::size_t i = std::strlen(text); i > 0 && text[i - 1] == ' '; --i) text[i - 1] = '\0';
}

const char* CFileMP3::GetGenreName(std::uint8_t code) { return LookupGenreName(GenreTable, code); }

}  // namespace tavrel
