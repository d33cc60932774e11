// The ID3v1 reader on real files in a temporary folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "platform/text/encoding.h"
#include "tag/filemp3.h"
#include "tests/support/hex.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/tagbuilder.h"

namespace tavrel {
namespace {

using testing::Hex;
using testing::Mp3Bytes;
using testing::RecordingDialogHost;
using testing::TagBytes;
using testing::TagSpec;
using testing::TempFolder;
using testing::WriteBytes;

// Every field of a record, one per line, texts in hex: a mismatch shows which field differs.
std::string Describe(const FILE_MP3& r) {
    // The int casts make Track and Genre print as numbers; a character-sized type would otherwise
    // be streamed as a character.
    std::ostringstream out;
    out << "FileSize " << r.FileSize << "\nTagChecked " << r.TagChecked << "\nFullPath " << Hex(r.FullPath)
        << "\nFileName " << Hex(r.FileName) << "\nFolderPath " << Hex(r.FolderPath) << "\nReservedNumber "
        << r.ReservedNumber << "\nReservedText " << Hex(r.ReservedText) << "\nTitle " << Hex(r.Title)
        << "\nArtist " << Hex(r.Artist) << "\nAlbum " << Hex(r.Album) << "\nComment " << Hex(r.Comment)
        << "\nYear " << Hex(r.Year) << "\nTrack " << int(r.Track) << "\nTrackText " << Hex(r.TrackText)
        << "\nGenre " << int(r.Genre) << "\nGenreName " << Hex(r.GenreName);
    // The extra texts carry no index, so a difference in one of them is found by its position
    // after the genre name.
    for (const std::string& extra : r.ExtraTexts) out << "\nExtra " << Hex(extra);
    return out.str();
}

// A record in which every field holds something the reader would never write, so that any
// field it touches shows.
FILE_MP3 Sentinel() {
    FILE_MP3 r;
    r.FileSize = 987654;
    // 7 is neither the 0 of a cleared record nor the 1 of an examined file, so a write of either
    // value shows.
    r.TagChecked = 7;
    r.FullPath = "old full path";
    r.FileName = "old name";
    r.FolderPath = "old folder";
    r.ReservedNumber = 5;
    r.ReservedText = "old reserved";
    r.Title = "old title";
    r.Artist = "old artist";
    r.Album = "old album";
    r.Comment = "old comment";
    r.Year = "1066";
    r.Track = 42;
    r.TrackText = "42";
    r.Genre = 43;
    r.GenreName = "old genre";
    for (std::string& extra : r.ExtraTexts) extra = "old extra";
    return r;
}

// The cleared state is made by ClearRecord itself from a filled record. The first test compares
// that result with values written out by hand; the tests further down rely on it.
FILE_MP3 Empty() {
    FILE_MP3 r = Sentinel();
    CFileMP3::ClearRecord(r);
    return r;
}

// Sets the three path fields a successful read is expected to leave. FolderPath keeps its closing
// separator, so FolderPath followed by FileName gives FullPath again.
void SetPaths(FILE_MP3& r, const TempFolder& folder, const std::string& name) {
    r.FullPath = folder / name;
    r.FileName = name;
    r.FolderPath = folder.str() + PathSeparator(kNativePathRule);
}

TEST(FileMp3, ConstructionAndClearGiveTheEmptyState) {
    CFileMP3 mp3;
    FILE_MP3 expected;
    expected.FileSize = 0;
    expected.TagChecked = 0;
    expected.ReservedNumber = 0;
    // 255 means "none" for both Track and Genre. Zero could not serve for the genre, because code
    // 0 is a real one, Blues.
    expected.Track = 255;
    expected.Genre = 255;
    EXPECT_EQ(Describe(mp3.Record), Describe(expected));

    // Filling every field first gives Clear() something to remove everywhere; on a new object a
    // field it forgot would go unnoticed.
    mp3.Record = Sentinel();
    mp3.Clear();
    EXPECT_EQ(Describe(mp3.Record), Describe(expected));

    FILE_MP3 other = Sentinel();
    CFileMP3::ClearRecord(other);  // any record, not only the object's own
    EXPECT_EQ(Describe(other), Describe(expected));
}

TEST(FileMp3, CutTrailingBlanks) {
    // Only the space counts as a blank: a tab ends the cut, so "word\t " loses its space and keeps
    // its tab. Leading spaces stay. The last case ends in a two-byte character whose second byte
    // equals a backslash, and both bytes must survive.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  word  ", "  word"},
        {std::string(30, ' '), ""},
        {"", ""},
        {"word\t", "word\t"},
        {"word\t ", "word\t"},
        {"a b ", "a b"},
        {"\x95\x5C ", "\x95\x5C"},  // 表 then a blank
    };
    for (const Case& c : cases) {
        // The function works in place on zero-terminated text, so each input is copied to a
        // writable buffer with a terminator added. For "  word  " that is 9 bytes: 6 are kept and
        // bytes 6 to 8 must all be zero afterwards.
        std::vector<char> buffer(c.in.begin(), c.in.end());
        buffer.push_back('\0');
        CFileMP3::CutTrailingBlanks(buffer.data());
        EXPECT_EQ(std::string(buffer.data()), c.out) << "input \"" << c.in << "\"";
        // Every byte after the kept text is zero: the blanks were replaced, not just skipped.
        for (std::size_t i = c.out.size(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\0');
    }
}

// What each kind of file leaves in a record that held something else before.
TEST(FileMp3, RecordAfterReadByKindOfFile) {
    TempFolder folder;
    // One complete tag serves the short, miscased and valid files alike, so the cases differ just
    // in length, marker or position. Byte 125 zero with byte 126 set to 7 makes it an ID3v1.1 tag
    // with track 7.
    const std::string tag = TagBytes({.title = "Song", .artist = "Band", .album = "Album", .year = "2001",
                                      .comment = "note", .byte125 = 0, .byte126 = 7, .genre = 17});
    std::filesystem::create_directory(folder / "folder.mp3");

    // What a tagged file adds on top of paths, size and TagChecked.
    auto tagged = [](FILE_MP3& r) {
        // The reserved fields and the extra texts are not set here, so they keep their sentinel
        // values in the expected record: reading a tag must not touch them.
        r.TagChecked = 1;
        r.Title = "Song";
        r.Artist = "Band";
        r.Album = "Album";
        r.Year = "2001";
        r.Comment = "note";
        r.Track = 7;
        r.TrackText = "7";
        r.Genre = 17;
        r.GenreName = "Rock";
    };
    // The content is used three times: as the bytes written, as the expected FileSize and as the
    // source of the expected header.
    struct Case {
        const char* name;
        bool write;  // false: the test does not write the file
        std::string content;
        bool result;
        std::function<void(FILE_MP3&)> changes;  // applied to the sentinel: the expected record
    };
    // TagChecked 1 says that the end of the file was examined, not that a tag was found: lower.mp3
    // gets it although its marker is in the wrong case. At 128 bytes or less it keeps the
    // sentinel's 7, which tells "not examined" from "examined without result".
    const std::vector<Case> cases = {
        {"missing.mp3", false, "", false, [](FILE_MP3&) {}},
        {"folder.mp3", false, "", false, [](FILE_MP3&) {}},
        // 128 bytes or less: size and paths only, even when the bytes look like a tag.
        {"empty.mp3", true, "", true, [](FILE_MP3&) {}},
        {"one.mp3", true, "x", true, [](FILE_MP3&) {}},
        {"three.mp3", true, "\xFF\xFB\x14", true, [](FILE_MP3&) {}},
        {"four.mp3", true, "\xFF\xFB\x14\xC4", true, [](FILE_MP3&) {}},
        {"127.mp3", true, tag.substr(0, 127), true, [](FILE_MP3&) {}},
        {"128.mp3", true, tag, true, [](FILE_MP3&) {}},
        // Longer without "TAG": examined, tag fields untouched.
        {"untagged.mp3", true, std::string(500, '\x55'), true, [](FILE_MP3& r) { r.TagChecked = 1; }},
        {"lower.mp3", true, Mp3Bytes("tag" + tag.substr(3)), true, [](FILE_MP3& r) { r.TagChecked = 1; }},
        {"mixed.mp3", true, Mp3Bytes("Tag" + tag.substr(3)), true, [](FILE_MP3& r) { r.TagChecked = 1; }},
        {"TAG-at-start.mp3", true, tag + std::string(200, '\x55'), true,
         [](FILE_MP3& r) { r.TagChecked = 1; }},
        // The tag of a 129-byte file starts at its second byte.
        {"129.mp3", true, "X" + tag, true, tagged},
        {"tagged.mp3", true, Mp3Bytes(tag), true, tagged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write) WriteBytes(folder / c.name, c.content);
        // Made anew for each case and before the read, so that the message count below belongs to
        // this file alone.
        RecordingDialogHost dialogs;
        CFileMP3 mp3;
        FILE_MP3 record = Sentinel();
        // Four header bytes and a terminator. The blanks set here are also what the check below
        // expects wherever the file is too short to supply a byte.
        char header[5] = {' ', ' ', ' ', ' ', '\0'};
        const bool result = mp3.ReadInto((folder / c.name).c_str(), record, header);
        EXPECT_EQ(result, c.result);

        // After a failed open the whole sentinel is expected back, paths and size included. After
        // a successful read the paths and size are replaced first, then the case's own changes are
        // applied.
        FILE_MP3 expected = Sentinel();
        if (c.result) {
            SetPaths(expected, folder, c.name);
            expected.FileSize = static_cast<std::int64_t>(c.content.size());
            c.changes(expected);
        }
        EXPECT_EQ(Describe(record), Describe(expected));
        EXPECT_EQ(dialogs.messages.size(), c.result ? 0u : 1u);
        EXPECT_EQ(mp3.Failure().step, c.result ? ReadFailure::Step::None : ReadFailure::Step::Open);
        // The header holds the file's first bytes, and blanks where the file has none.
        if (c.result) {
            // For one.mp3 this gives "x" and three blanks; for the empty file, four blanks.
            const std::string first = c.content.substr(0, 4);
            EXPECT_EQ(std::string(header, 4), first + std::string(4 - first.size(), ' '));
        }
        // Checked for failed opens too: the reader may fill four bytes and must leave the
        // terminator alone.
        EXPECT_EQ(header[4], '\0');
    }
}

TEST(FileMp3, ReadWithoutHeaderBufferAndFromAClearedObject) {
    TempFolder folder;
    WriteBytes(folder / "a.mp3", Mp3Bytes(TagBytes({.title = "Only title"})));
    WriteBytes(folder / "tiny.mp3", "ab");
    CFileMP3 mp3;
    FILE_MP3 record = Empty();
    // A null header pointer is allowed and means that the caller does not want the first bytes.
    EXPECT_TRUE(mp3.ReadInto((folder / "a.mp3").c_str(), record, nullptr));
    EXPECT_EQ(record.Title, "Only title");
    EXPECT_EQ(record.TagChecked, 1);

    // Read() uses the object's own record and its own header buffer.
    EXPECT_TRUE(mp3.Read((folder / "tiny.mp3").c_str()));
    // The expected record starts empty although a.mp3 was read through the same object: ReadInto
    // filled the caller's record and must have left the object's own one alone. With 2 bytes the
    // file is too short to be examined, so TagChecked stays 0.
    FILE_MP3 expected = Empty();
    SetPaths(expected, folder, "tiny.mp3");
    expected.FileSize = 2;
    EXPECT_EQ(Describe(mp3.Record), Describe(expected));
}

// Each tag field on a freshly constructed object, as the listing reads files.
TEST(FileMp3, TagFields) {
    // After the tag come the expected values in the order title, artist, album, year, comment,
    // track, track text, genre, genre name. A tag that sets no genre is expected to give 255 and
    // an empty name.
    struct Case {
        const char* name;
        TagSpec tag;
        std::string title, artist, album, year, comment;
        int track;
        std::string trackText;
        int genre;
        std::string genreName;
    };
    // Exactly as long as a text field, so it leaves no room for a terminating zero and the reader
    // has to stop by length.
    const std::string thirty = "123456789012345678901234567890";
    // The comment field starts at byte 97, so bytes 125 and 126 are its last two. A zero at 125
    // followed by a track number leaves 28 bytes of comment: the thirty digits are cut after the
    // 28th. With 'X' at 125 and zero at 126 there is no track, and the comment is 28 digits and
    // the X. Track bytes 0 and 255 both end as 255 with an empty text.
    const std::vector<Case> cases = {
        {"v1.0 with a full 30-byte comment", {.title = "T", .comment = thirty, .genre = 0},
         "T", "", "", "", thirty, 255, "", 0, "Blues"},
        {"v1.1 track 7, comment cut at 28 bytes", {.comment = thirty, .byte125 = 0, .byte126 = 7, .genre = 147},
         "", "", "", "", thirty.substr(0, 28), 7, "7", 147, "Synthpop"},
        {"v1.1 two-digit track", {.byte125 = 0, .byte126 = 12}, "", "", "", "", "", 12, "12", 255, ""},
        {"v1.1 three-digit track", {.byte125 = 0, .byte126 = 200}, "", "", "", "", "", 200, "200", 255, ""},
        {"v1.1 track 0 means none", {.comment = "c", .byte125 = 0, .byte126 = 0}, "", "", "", "", "c", 255, "",
         255, ""},
        {"v1.1 track 255 means none", {.byte125 = 0, .byte126 = 255}, "", "", "", "", "", 255, "", 255, ""},
        {"byte 125 set, byte 126 zero: v1.0, comment stops at the zero",
         {.comment = thirty, .byte125 = 'X', .byte126 = 0}, "", "", "", "", thirty.substr(0, 28) + "X", 255, "",
         255, ""},
        {"fields at full length, no terminators",
         {.title = thirty, .artist = "abcdefghijklmnopqrstuvwxyzABCD", .album = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd",
          .year = "1999", .comment = "x"},
         thirty, "abcdefghijklmnopqrstuvwxyzABCD", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "1999", "x", 255, "", 255,
         ""},
        {"leading blanks kept, trailing blanks cut", {.title = "  two words  ", .year = "99  "},
         "  two words", "", "", "99", "", 255, "", 255, ""},
        {"thirty blanks become empty", {.title = std::string(30, ' '), .artist = std::string(30, ' ')},
         "", "", "", "", "", 255, "", 255, ""},
        {"a zero ends the field, whatever follows",
         {.title = std::string("ab\0cdef", 7), .comment = std::string("xy \0zz   ", 9)}, "ab", "", "", "",
         "xy", 255, "", 255, ""},
        {"a trailing tab stays", {.title = "tab\t", .artist = "\tlead"}, "tab\t", "\tlead", "", "", "", 255, "",
         255, ""},
        {"code page 932 bytes kept as they are", {.title = "\x95\x5C\x83\x5C", .artist = "\x82\xA0 ", .genre = 148},
         "\x95\x5C\x83\x5C", "\x82\xA0", "", "", "", 255, "", 148, "\x96\xA2\x92\xE8\x8B\x60(148)"},
        {"genre 254", {.genre = 254}, "", "", "", "", "", 255, "", 254, "Tokusatsu(J)"},
        {"genre 255 names nothing", {.title = "t", .genre = 255}, "t", "", "", "", "", 255, "", 255, ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "t.mp3";
        // The same file is overwritten for each case, while the object is new each time: a field
        // the tag leaves blank must come out empty and cannot hold a value from the case before.
        WriteBytes(path, Mp3Bytes(TagBytes(c.tag)));
        CFileMP3 mp3;
        ASSERT_TRUE(mp3.Read(path.c_str()));
        const FILE_MP3& r = mp3.Record;
        EXPECT_EQ(r.TagChecked, 1);
        // Texts are compared in hex so that tabs, zeros and code page 932 bytes stay readable in a
        // failure message.
        EXPECT_EQ(Hex(r.Title), Hex(c.title));
        EXPECT_EQ(Hex(r.Artist), Hex(c.artist));
        EXPECT_EQ(Hex(r.Album), Hex(c.album));
        EXPECT_EQ(Hex(r.Year), Hex(c.year));
        EXPECT_EQ(Hex(r.Comment), Hex(c.comment));
        EXPECT_EQ(int(r.Track), c.track);
        EXPECT_EQ(r.TrackText, c.trackText);
        EXPECT_EQ(int(r.Genre), c.genre);
        EXPECT_EQ(Hex(r.GenreName), Hex(c.genreName));
        EXPECT_EQ(r.ReservedNumber, 0);
        EXPECT_EQ(r.ReservedText, "");
        for (const std::string& extra : r.ExtraTexts) EXPECT_EQ(extra, "");
    }
}

// Reading does not clear the record first. A caller that reuses one for several files must clear
// it between them, or the tag values of an earlier file remain beside the paths of a later one.
TEST(FileMp3, ReadIntoKeepsWhatTheNextFileDoesNotReach) {
    TempFolder folder;
    WriteBytes(folder / "tagged.mp3",
               Mp3Bytes(TagBytes({.title = "First", .year = "2000", .byte125 = 0, .byte126 = 3, .genre = 8})));
    WriteBytes(folder / "plain.mp3", std::string(400, '\x55'));
    WriteBytes(folder / "short.mp3", "abc");

    CFileMP3 mp3;
    ASSERT_TRUE(mp3.Read((folder / "tagged.mp3").c_str()));
    // The full record after the tagged file is the baseline. From here on just the paths and the
    // size are adjusted, so title, year, track 3 and genre 8 are all required to survive both
    // later reads.
    FILE_MP3 expected = mp3.Record;

    ASSERT_TRUE(mp3.Read((folder / "plain.mp3").c_str()));
    SetPaths(expected, folder, "plain.mp3");
    expected.FileSize = 400;
    EXPECT_EQ(Describe(mp3.Record), Describe(expected));
    EXPECT_EQ(mp3.Record.Title, "First");

    ASSERT_TRUE(mp3.Read((folder / "short.mp3").c_str()));
    SetPaths(expected, folder, "short.mp3");
    expected.FileSize = 3;
    EXPECT_EQ(Describe(mp3.Record), Describe(expected));  // TagChecked stays 1 from before
}

TEST(FileMp3, CannotOpenIsReportedThroughTheDialogSeamAndSaysWhy) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "album");
    WriteBytes(folder / "good.mp3", "x");
    // A folder is told apart from a system error by its own kind. The empty path needs no special
    // case in the caller: it fails in the same way as a missing file.
    const struct {
        std::string path;
        FileError::Kind kind;
    } cases[] = {
        {folder / "missing.mp3", FileError::Kind::System},
        {folder / "album", FileError::Kind::Folder},
        {"", FileError::Kind::System},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingDialogHost dialogs;
        CFileMP3 mp3;
        EXPECT_FALSE(mp3.Read(c.path.c_str()));
        // An ASSERT, because the next line indexes the first message and must not run on an empty
        // list.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        const MessageBoxRequest& box = dialogs.messages[0];
        // The message begins with the path exactly as it was passed in, so for the empty path just
        // the fixed text is left.
        EXPECT_EQ(box.text, c.path + NativeText(" がオープンできませんでした"));
        EXPECT_EQ(box.caption, NativeText("ファイルのオープン失敗"));
        EXPECT_EQ(box.flags, unsigned(kMbOk | kMbIconHand | kMbTopmost));
        EXPECT_EQ(box.owner, BoxOwner::None);
        // A failed open leaves the object's own record in its cleared state, without even the path
        // that was tried.
        EXPECT_EQ(Describe(mp3.Record), Describe(Empty()));

        EXPECT_EQ(mp3.Failure().step, ReadFailure::Step::Open);
        EXPECT_EQ(mp3.Failure().error.kind, c.kind);
        // The system's error number is checked for this kind alone. On POSIX both the missing file
        // and the empty path give ENOENT; on Windows it is enough that the number is not zero.
        if (c.kind == FileError::Kind::System) {
#ifdef _WIN32
            EXPECT_NE(mp3.Failure().error.code, 0);
#else
            EXPECT_EQ(mp3.Failure().error.code, ENOENT);
#endif
        }
        // The next read that succeeds says so.
        EXPECT_TRUE(mp3.Read((folder / "good.mp3").c_str()));
        // Failure() describes the latest read, so a success must wipe both the step and the error
        // kind left by the failure before it.
        EXPECT_EQ(mp3.Failure().step, ReadFailure::Step::None);
        EXPECT_EQ(mp3.Failure().error.kind, FileError::Kind::None);
    }
}

TEST(FileMp3, PathsSplitByTheRuleGiven) {
    TempFolder folder;
    const std::string path = folder / "song.mp3";
    WriteBytes(path, "x");
    CFileMP3 mp3;
    FILE_MP3 record;
    ASSERT_TRUE(mp3.ReadInto(path.c_str(), record, nullptr, kNativePathRule));
    EXPECT_EQ(record.FullPath, path);
    EXPECT_EQ(record.FolderPath, folder.str() + PathSeparator(kNativePathRule));
    EXPECT_EQ(record.FileName, "song.mp3");

    // A path without any delimiter: the file name is the whole path.
    const auto previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is changed for this single read.
    std::filesystem::current_path(folder.str());
    // A new record is needed here: the file name expected below is the same as in the read before,
    // and a leftover value would pass.
    record = FILE_MP3();
    const bool ok = mp3.ReadInto("song.mp3", record, nullptr);
    // Restored before the result is asserted. A failing ASSERT returns at once and would leave the
    // process inside a folder that is about to be removed.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(ok);
    EXPECT_EQ(record.FullPath, "song.mp3");
    EXPECT_EQ(record.FolderPath, "");
    EXPECT_EQ(record.FileName, "song.mp3");

#ifndef _WIN32
    // Names a Windows path splits differently: a backslash, and 表 whose second byte is 0x5C.
    struct Case {
        std::string name;
        PathRule rule;
        std::string folderPart, namePart;  // relative to the temporary folder's path
    } cases[] = {
        {"a\\b.mp3", PathRule::Windows, "a\\", "b.mp3"},
        {"a\\b.mp3", PathRule::Posix, "", "a\\b.mp3"},
        {"\x95\x5C.mp3", PathRule::Posix, "", "\x95\x5C.mp3"},
        {"c:\x83\x5C.mp3", PathRule::Windows, "c:", "\x83\x5C.mp3"},
        {"d\\\x95\x5C.mp3", PathRule::Windows, "d\\", "\x95\x5C.mp3"},
    };
    // The temporary folder's own path has no backslash or colon.
    ASSERT_EQ(folder.str().find_first_of("\\:"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On POSIX a backslash or colon is an ordinary character in a name, so these are single
        // files directly in the temporary folder, whichever rule later splits the path.
        WriteBytes(folder / c.name, "x");
        record = FILE_MP3();
        ASSERT_TRUE(mp3.ReadInto((folder / c.name).c_str(), record, nullptr, c.rule));
        EXPECT_EQ(record.FolderPath, folder.str() + "/" + c.folderPart);
        EXPECT_EQ(record.FileName, c.namePart);
    }
    // 表 alone under the Windows rule: no delimiter anywhere, so nothing is split off.
    WriteBytes(folder / "\x95\x5C.mp3", "x");
    record = FILE_MP3();
    ASSERT_TRUE(mp3.ReadInto((folder / "\x95\x5C.mp3").c_str(), record, nullptr, PathRule::Windows));
    // The slashes in the path do not count as delimiters under this rule, and the 0x5C is the
    // second half of a character, so the whole path becomes the file name.
    EXPECT_EQ(record.FolderPath, "");
    EXPECT_EQ(record.FileName, folder / "\x95\x5C.mp3");
#endif
}

#ifndef _WIN32

// Runs `work` on its own thread. When it has not finished within a few seconds, `unblock` is
// called so that the thread can end, and the result is false: the test fails instead of hanging.
bool FinishesInTime(const std::function<void()>& work, const std::function<void()>& unblock) {
    // The worker sets the promise after `work` returns, which lets this thread wait with a time
    // limit; a plain join could hang for good.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    // The verdict is fixed by this first wait. A read that ends later because it was unblocked
    // still gives false.
    bool inTime = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Up to 50 tries, 100 milliseconds apart, because one call may come at a moment when it has no
    // effect, such as before the reader has reached its open().
    for (int attempt = 0; !inTime && attempt < 50; ++attempt) {
        unblock();
        if (finished.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
    }
    // Returns at once when the work is done. Otherwise the process is aborted: the thread holds
    // references to locals of this function, so it can be neither joined in bounded time nor left
    // running.
    if (finished.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::fprintf(stderr, "the read is still blocked; giving up\n");
        std::abort();
    }
    worker.join();
    return inTime;
}

TEST(FileMp3, SpecialFilesFailToOpenWithoutBlocking) {
    TempFolder folder;
    const std::string fifo = folder / "fifo.mp3";
    // Nothing writes to this FIFO, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::string socketPath = folder / "socket.mp3";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address holds the path in a fixed array, and the copy below includes the terminating
    // zero; the strict comparison leaves room for it.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding is what creates the socket's entry in the folder, so it must come before the read.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(sock, 1), 0);

    for (const std::string& path : {fifo, socketPath, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        RecordingDialogHost dialogs;
        CFileMP3 mp3;
        // Starts as true so that the check for false below can pass only if Read() ran and
        // returned false.
        bool result = true;
        // A writer on the FIFO releases a reader stuck in open() or read().
        auto unblock = [&] {
            // O_NONBLOCK makes this open fail at once when nobody is reading, instead of blocking
            // this thread as well. Closing the writer again gives a waiting reader end of file.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        };
        EXPECT_TRUE(FinishesInTime([&] { result = mp3.Read(path.c_str()); }, unblock));
        EXPECT_FALSE(result);
        // A file that opens but is refused for its type counts as a failed open: one message is
        // shown and the record stays empty.
        EXPECT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(mp3.Record.FullPath, "");
        EXPECT_EQ(mp3.Failure().step, ReadFailure::Step::Open);
        // A socket cannot even be opened; the others open and are refused.
        if (path == socketPath) {
            EXPECT_EQ(mp3.Failure().error.kind, FileError::Kind::System);
            EXPECT_EQ(mp3.Failure().error.code, ENXIO);
        } else {
            EXPECT_EQ(mp3.Failure().error.kind, FileError::Kind::NotRegular);
        }
    }
    ::close(sock);
}

TEST(FileMp3, TagAtTheEndOfAFileOver2GiB) {
    TempFolder folder;
    const std::string path = folder / "big.mp3";
    // 5 GiB and 1000 bytes is 5368710120. Cut to 32 bits it would be 1073742824, a believable size
    // whose last 128 bytes hold no tag, so the title checked below would be missing. The cast
    // comes before the shift because 5 << 30 does not fit a 32-bit int.
    const std::int64_t size = (std::int64_t(5) << 30) + 1000;  // beyond any 32-bit size, signed or not
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string tag = TagBytes({.title = "Far away", .byte125 = 0, .byte126 = 9});
    // Extending the file this way writes no data; the gap reads as zeros, and just the 128 bytes
    // of the tag are written at its end.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(::pwrite(fd, tag.data(), tag.size(), static_cast<off_t>(size - 128)), 128);
    ::close(fd);

    CFileMP3 mp3;
    ASSERT_TRUE(mp3.Read(path.c_str()));
    EXPECT_EQ(mp3.Record.FileSize, size);
    EXPECT_EQ(mp3.Record.TagChecked, 1);
    EXPECT_EQ(mp3.Record.Title, "Far away");
    EXPECT_EQ(mp3.Record.Track, 9);
}

// A file whose length is known but whose last bytes cannot be read: the kernel's attribute
// files report 4096 bytes and hold far fewer.
TEST(FileMp3, ReadFailureKeepsPathsAndSizeOnly) {
    std::string path;
    for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                                  "/sys/kernel/address_bits"}) {
        struct stat st;
        // The reported size must exceed 128, or the reader would not look for a tag and the
        // failing read would never happen.
        if (::stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 128) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) GTEST_SKIP() << "no kernel attribute file to read";

    RecordingDialogHost dialogs;
    CFileMP3 mp3;
    FILE_MP3 record = Sentinel();
    char header[5] = "    ";
    // The open succeeds and the read at the end of the file fails, so the result is false although
    // paths and size are already stored. TagChecked keeps the sentinel's 7: it is not set when the
    // last bytes could not be read.
    EXPECT_FALSE(mp3.ReadInto(path.c_str(), record, header));
    FILE_MP3 expected = Sentinel();
    expected.FullPath = path;
    expected.FileName = ExtractFileName(path);
    expected.FolderPath = ExtractFilePath(path);
    // Taken from the record itself, since the size the kernel reports is not fixed by this test;
    // the next check just requires it to be above 128.
    expected.FileSize = record.FileSize;
    EXPECT_GT(record.FileSize, 128);
    EXPECT_EQ(Describe(record), Describe(expected));
    EXPECT_TRUE(dialogs.messages.empty());  // only a failed open is shown
    EXPECT_EQ(mp3.Failure().step, ReadFailure::Step::Read);
    // Short means that fewer bytes came back than were asked for, as opposed to an error number
    // from the system.
    EXPECT_EQ(mp3.Failure().error.kind, FileError::Kind::Short);
}

#endif  // !_WIN32

}  // namespace
}  // namespace tavrel
