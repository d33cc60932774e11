// The listing's rule with and without read-ahead on real folders: the same entries, records,
// failures and boxes in the same order; files that change or vanish after their read-ahead; a
// listing that ends leaves nothing running.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "filelist/listing/folderlisting.h"
#include "platform/os/readahead.h"
#include "tests/support/recordingdialoghost.h"
#ifndef _WIN32
#include "tests/support/slowfs.h"
#endif
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#ifndef _WIN32
#include "tests/support/privileges.h"
#endif

namespace tavrel {
namespace {

using testing::RecordingDialogHost;
using testing::TagSpec;
using testing::TempFolder;
using testing::WriteMp3;
namespace fs = std::filesystem;

// One listing as the window sees it: each entry's path, then its row's cells or its failure,
// and the boxes in the order they came.
std::vector<std::string> Listing(const std::string& folder, ReadAheadPool* pool,
                                 FolderListing::Start start = FolderListing::Start::AtOnce,
                                 std::chrono::microseconds slowAnswer = FolderListing::kSlowAnswer) {
    RecordingDialogHost boxes;
    std::vector<std::string> seen;
    FolderListing listing(folder, pool, start, slowAnswer);
    ListedFile file;
    while (listing.Next(file)) {
        CFileMP3 mp3;
        std::string line = file.path + " | ";
        if (mp3.ReadFetched(file.path.c_str(), file.bytes)) {
            const ListingRow row = RowOf(mp3.Record);
            line += row.album + "|" + row.trackText + "|" + row.trackName + (row.trackNameIsFileName ? "(file)" : "") +
                    "|" + row.artist + "|" + row.comment + "|" + std::to_string(mp3.Record.FileSize);
        } else {
            line += "failed at step " + std::to_string(static_cast<int>(mp3.Failure().step)) + ", kind " +
                    std::to_string(static_cast<int>(mp3.Failure().error.kind));
        }
        seen.push_back(line);
    }
    if (!listing.Searched()) seen.push_back("not searched: " + std::to_string(listing.SearchError()));
    for (const MessageBoxRequest& box : boxes.messages) seen.push_back("box: " + box.text);
    return seen;
}

// The same, each file read by the reader itself when its turn comes, as before there was any
// read-ahead.
std::vector<std::string> ListingReadInTurn(const std::string& folder) { return Listing(folder, nullptr); }

void WriteTagged(const fs::path& path, const std::string& title, const std::string& album) {
    TagSpec tag{.title = title, .artist = "artist", .album = album, .comment = "c", .track = 3, .genre = 1};
    ASSERT_TRUE(WriteMp3(path, &tag));
}

TEST(FolderListing, ReadAheadGivesWhatReadingEachFileInTurnGives) {
    TempFolder temp;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"tagged files, untagged ones, a blank title, short files",
         [](const fs::path& f) {
             WriteTagged(f / "b.mp3", "Song B", "beta");
             WriteTagged(f / "A.MP3", "  Lead", "Alpha");
             WriteTagged(f / "blank.Mp3", std::string(30, ' '), "");
             WriteMp3(f / "untagged.mp3", nullptr);
             testing::WriteBytes((f / "short.mp3").string(), std::string(100, 'x'));
             testing::WriteBytes((f / "empty.mp3").string(), std::string());
             testing::WriteBytes((f / "notes.txt").string(), "not listed");
         }},
        {"failures in the middle: a folder named like a file, a FIFO, an unreadable file",
         [](const fs::path& f) {
             WriteTagged(f / "1.mp3", "one", "x");
             fs::create_directories(f / "2.mp3");
             WriteTagged(f / "3.mp3", "three", "x");
#ifndef _WIN32
             ASSERT_EQ(::mkfifo((f / "4.mp3").c_str(), 0600), 0);
             WriteTagged(f / "5.mp3", "five", "x");
             fs::permissions(f / "5.mp3", fs::perms::none);
#endif
             WriteTagged(f / "6.mp3", "six", "x");
         }},
        {"more files than are fetched ahead, failures among them",
         [](const fs::path& f) {
             for (std::size_t i = 0; i < 3 * FolderListing::kAhead; ++i) {
                 const std::string name = "t" + std::to_string(i) + ".mp3";
                 if (i % 97 == 5) fs::create_directories(f / name);
                 else WriteTagged(f / name, "title " + std::to_string(i), "album " + std::to_string(i % 7));
             }
         }},
        {"no matching entry", [](const fs::path& f) { testing::WriteBytes((f / "a.txt").string(), "x"); }},
        {"a folder that does not exist", [](const fs::path& f) { fs::remove_all(f); }},
    };
#ifndef _WIN32
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
#endif
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp.path() / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        c.make(folder);
        const std::vector<std::string> inTurn = ListingReadInTurn(folder.string());
        EXPECT_EQ(Listing(folder.string(), &ReadAheadPool::Shared()), inTurn);
        // A pool of one thread answers in another order of time, never in another order.
        ReadAheadPool one(1);
        EXPECT_EQ(Listing(folder.string(), &one), inTurn);
        // Read in turn until the storage proves slow, then ahead: here every answer counts as
        // slow, so the pool takes over after the first few files.
        EXPECT_EQ(Listing(folder.string(), &one, FolderListing::Start::WhenSlow, std::chrono::microseconds(0)), inTurn);
    }
}

// Waits (bounded) until `done` holds.
template <typename Done>
bool WaitFor(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(FolderListing, FilesThatChangeOrVanishAfterTheirReadAheadReadAsFetched) {
    TempFolder temp;
    const fs::path folder = temp.path() / "f";
    fs::create_directories(folder);
    for (int i = 0; i < 10; ++i) WriteTagged(folder / ("s" + std::to_string(i) + ".mp3"), "old", "old");
    const std::vector<std::string> before = ListingReadInTurn(folder.string());

    ReadAheadPool pool(4);
    std::vector<std::string> seen;
    {
        RecordingDialogHost boxes;
        FolderListing listing(folder.string(), &pool);
        ListedFile file;
        ASSERT_TRUE(listing.Next(file));
        ASSERT_TRUE(WaitFor([&] { return listing.FetchedAhead() == 9; }));
        // After the read-ahead, before their rows: one rewritten, one gone, one now a folder.
        WriteTagged(folder / "s3.mp3", "new", "new");
        fs::remove(folder / "s5.mp3");
        fs::remove(folder / "s7.mp3");
        fs::create_directories(folder / "s7.mp3");
        do {
            CFileMP3 mp3;
            ASSERT_TRUE(mp3.ReadFetched(file.path.c_str(), file.bytes)) << file.path;
            seen.push_back(file.path + " | " + mp3.Record.Title);
        } while (listing.Next(file));
        EXPECT_TRUE(boxes.messages.empty());
    }
    // Each as it was when fetched: whole, never part old and part new.
    ASSERT_EQ(seen.size(), before.size());
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], before[i].substr(0, before[i].find(" | ")) + " | old");
    // The next listing sees them as they are now.
    const std::vector<std::string> after = Listing(folder.string(), &pool);
    EXPECT_NE(after[3].find("|new|"), std::string::npos) << after[3];
    EXPECT_EQ(after[5].find("s5.mp3"), std::string::npos);
    EXPECT_NE(after[6].find("s7.mp3 | failed at step 1"), std::string::npos) << after[6];
}

TEST(FolderListing, AListingThatEndsLeavesNoReadAheadRunning) {
    TempFolder temp;
    const fs::path folder = temp.path() / "many";
    fs::create_directories(folder);
    for (std::size_t i = 0; i < 4 * FolderListing::kAhead; ++i) WriteMp3(folder / ("m" + std::to_string(i) + ".mp3"), nullptr);
    ReadAheadPool pool(3);
    {
        FolderListing listing(folder.string(), &pool);
        ListedFile file;
        ASSERT_TRUE(listing.Next(file));
        EXPECT_EQ(pool.Sources(), 1u);
        // Never more fetched than the read-ahead's reach (the pool's threads, asleep once it was
        // full, are woken again when it has run down to half: one taken entry wakes none).
        ASSERT_TRUE(WaitFor([&] { return pool.Running() == 0 && listing.FetchedAhead() >= FolderListing::kAhead - 1; }));
        EXPECT_LE(listing.FetchedAhead(), FolderListing::kAhead);
    }
    // Ended: the pool asks it for nothing more, and what ran has ended.
    EXPECT_EQ(pool.Sources(), 0u);
    EXPECT_TRUE(WaitFor([&] { return pool.Running() == 0; }));
}

// A listing that reads ahead only once the storage is slow: on storage that answers at once it
// never gives the pool work (nor starts its threads); once files in a row answer slowly, the pool
// fetches the rest from the next entry on, within its reach.
TEST(FolderListing, ReadingAheadWhenSlowStartsOnlyAfterSlowAnswersInARow) {
    TempFolder temp;
    const fs::path folder = temp.path() / "f";
    fs::create_directories(folder);
    const std::size_t count = 2 * FolderListing::kAhead;
    for (std::size_t i = 0; i < count; ++i) WriteTagged(folder / ("s" + std::to_string(i) + ".mp3"), "t", "a");
    const std::vector<std::string> inTurn = ListingReadInTurn(folder.string());
    struct Case {
        const char* name;
        std::chrono::microseconds slowAnswer;
        bool readsAhead;
    };
    const Case cases[] = {
        {"every answer counts as slow", std::chrono::microseconds(0), true},
        {"no answer counts as slow", std::chrono::hours(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadAheadPool pool(2);
        FolderListing listing(folder.string(), &pool, FolderListing::Start::WhenSlow, c.slowAnswer);
        ListedFile file;
        std::vector<std::string> paths;
        for (int i = 0; i < FolderListing::kSlowInARow; ++i) {
            // Read in turn so far: nothing handed to the pool, nothing fetched ahead.
            EXPECT_FALSE(listing.ReadsAhead());
            EXPECT_EQ(pool.Sources(), 0u);
            ASSERT_TRUE(listing.Next(file));
            paths.push_back(file.path);
        }
        EXPECT_EQ(listing.ReadsAhead(), c.readsAhead);
        EXPECT_EQ(pool.Sources(), c.readsAhead ? 1u : 0u);
        if (c.readsAhead) {
            // The pool fetches from the next entry on, never past its reach.
            ASSERT_TRUE(WaitFor([&] { return listing.FetchedAhead() == FolderListing::kAhead; }));
            EXPECT_TRUE(WaitFor([&] { return pool.Running() == 0; }));
            EXPECT_EQ(listing.FetchedAhead(), FolderListing::kAhead);
        } else {
            EXPECT_EQ(listing.FetchedAhead(), 0u);
        }
        while (listing.Next(file)) paths.push_back(file.path);
        ASSERT_EQ(paths.size(), inTurn.size());
        for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i] + " | ", inTurn[i].substr(0, paths[i].size() + 3));
    }
}

#ifndef _WIN32
// On storage where every call takes a millisecond (a share), a listing that reads ahead when slow
// finds out within its first files and reads the rest ahead; the rows are those read in turn.
TEST(FolderListing, ReadingAheadWhenSlowStartsOnSlowStorage) {
    if (!testing::SlowFs::Available()) GTEST_SKIP() << "no FUSE here (/dev/fuse, or slowfs not built)";
    TempFolder temp;
    const fs::path source = temp.path() / "source";
    fs::create_directories(source);
    for (int i = 0; i < 40; ++i) WriteTagged(source / ("s" + std::to_string(i) + ".mp3"), "t" + std::to_string(i), "a");
    testing::SlowFs share(source.string(), (temp.path() / "share").string(), {"--delay-us", "1000"});
    ASSERT_TRUE(share.Mounted());
    const std::string folder = (temp.path() / "share").string();
    const std::vector<std::string> inTurn = ListingReadInTurn(folder);
    ASSERT_EQ(inTurn.size(), 40u);
    ReadAheadPool pool(8);
    EXPECT_EQ(Listing(folder, &pool, FolderListing::Start::WhenSlow), inTurn);
    FolderListing listing(folder, &pool, FolderListing::Start::WhenSlow);
    ListedFile file;
    for (int i = 0; i < FolderListing::kSlowInARow; ++i) ASSERT_TRUE(listing.Next(file));
    EXPECT_TRUE(listing.ReadsAhead());
    EXPECT_EQ(pool.Sources(), 1u);
}

// How many of the pool's threads fetch for a listing at once, counted while the opens of files
// hang: two while the storage has answered at once, all of them once answers in a row came slowly.
TEST(FolderListing, AllThePoolFetchesOnlyOnceAnswersCameSlowly) {
    if (!testing::SlowFs::Available()) GTEST_SKIP() << "no FUSE here (/dev/fuse, or slowfs not built)";
    TempFolder temp;
    const fs::path source = temp.path() / "source";
    fs::create_directories(source);
    const std::size_t count = 3 * FolderListing::kAhead;
    for (std::size_t i = 0; i < count; ++i) WriteTagged(source / ("s" + std::to_string(i) + ".mp3"), "t", "a");
    const fs::path marker = temp.path() / "hang";
    testing::SlowFs share(source.string(), (temp.path() / "share").string(), {"--hang-files-while", marker.string()});
    ASSERT_TRUE(share.Mounted());
    const std::string folder = (temp.path() / "share").string();
    constexpr unsigned kThreads = 8;
    struct Case {
        const char* name;
        std::chrono::microseconds slowAnswer;
        std::size_t fetchingAtOnce;
    };
    const Case cases[] = {
        {"answers that came at once", std::chrono::hours(1), 2},
        {"answers that came slowly", std::chrono::microseconds(0), kThreads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadAheadPool pool(kThreads);
        {
            FolderListing listing(folder, &pool, FolderListing::Start::AtOnce, c.slowAnswer);
            ListedFile file;
            // The first answers come: the reach fills, and the pool rests.
            ASSERT_TRUE(listing.Next(file));
            ASSERT_TRUE(WaitFor([&] { return listing.FetchedAhead() == FolderListing::kAhead && pool.Running() == 0; }));
            // Now the opens hang; taking entries makes the pool fetch again.
            std::ofstream(marker.string()) << "hang";
            for (std::size_t i = 0; i < FolderListing::kAhead / 2; ++i) ASSERT_TRUE(listing.Next(file));
            EXPECT_TRUE(WaitFor([&] { return pool.Running() == c.fetchingAtOnce; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(pool.Running(), c.fetchingAtOnce);
            fs::remove(marker);
        }
        EXPECT_TRUE(WaitFor([&] { return pool.Running() == 0; }));
    }
}
#endif

TEST(FolderListing, TheRowOfAFileTakesItsFileNameWhenTheTitleIsBlank) {
    struct Case {
        std::string title;
        bool fileName;
    };
    const Case cases[] = {{"", true}, {"   ", true}, {std::string("\x01\x20\x1f", 3), true}, {"  Lead", false}, {"x", false}};
    for (const Case& c : cases) {
        FILE_MP3 record;
        record.Title = c.title;
        record.FileName = "song.mp3";
        record.Album = "al";
        const ListingRow row = RowOf(record);
        EXPECT_EQ(row.trackNameIsFileName, c.fileName) << c.title;
        EXPECT_EQ(row.trackName, c.fileName ? "song.mp3" : c.title);
        EXPECT_EQ(row.album, "al");
    }
}

}  // namespace
}  // namespace tavrel
