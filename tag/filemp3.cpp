#include "tag/filemp3.h"

#include <cstring>

#include "platform/dialogs/dialogs.h"
#include "platform/os/binaryfile.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"

namespace tavrel {

namespace {

constexpr std::int64_t kTagSize = 128;

// Copies at most `length` bytes of a tag field, stopping before a zero byte, without the
// trailing blanks.
std::string TakeField(const unsigned char* tag, std::size_t offset, std::size_t length) {
    char buffer[31] = {};
    std::memcpy(buffer, tag + offset, length);
    CFileMP3::CutTrailingBlanks(buffer);
    return std::string(buffer);
}

void ReportOpenFailure(const char* path) {
    ShowMessageBox(std::string(path) + NativeText(texts::kCannotOpen), NativeText(texts::kOpenFailedCaption),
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

bool CFileMP3::ReadInto(const char* path, FILE_MP3& record, char* header, PathRule rule) {
    if (path == nullptr) path = "";
    failure_ = {};
    BinaryFile file;
    if (!file.Open(path)) {
        ReportOpenFailure(path);
        return Fail(ReadFailure::Step::Open, file.Error());
    }
    record.FullPath = path;
    record.FileName = ExtractFileName(record.FullPath, rule);
    record.FolderPath = ExtractFilePath(record.FullPath, rule);

    record.FileSize = file.Length();
    if (record.FileSize < 0) return Fail(ReadFailure::Step::Read, file.Error());
    // A file shorter than the header is not a failure: what it has is read, the rest of the
    // buffer keeps its blanks. Only an error of the read itself fails.
    if (header != nullptr) {
        const auto headerBytes = static_cast<std::size_t>(record.FileSize < 4 ? record.FileSize : 4);
        if (!file.ReadAt(0, header, headerBytes)) return Fail(ReadFailure::Step::Read, file.Error());
    }
    if (record.FileSize <= kTagSize) return true;

    unsigned char tag[kTagSize];
    if (!file.ReadAt(record.FileSize - kTagSize, tag, sizeof tag)) return Fail(ReadFailure::Step::Read, file.Error());
    if (std::memcmp(tag, "TAG", 3) == 0) {
        record.Title = TakeField(tag, 3, 30);
        record.Artist = TakeField(tag, 33, 30);
        record.Album = TakeField(tag, 63, 30);
        record.Year = TakeField(tag, 93, 4);
        if (tag[125] == 0) {
            record.Comment = TakeField(tag, 97, 28);
            record.Track = tag[126] == 0 ? 255 : tag[126];
        } else {
            record.Comment = TakeField(tag, 97, 30);
            record.Track = 255;
        }
        record.Genre = tag[127];
        record.GenreName = GetGenreName(record.Genre);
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
