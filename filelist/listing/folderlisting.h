// The folder listing's rule, below the toolkit: a folder's "*.mp3" entries in the folder search's
// order, each file's path joined from the folder and the entry's name, each file read into a
// record, each record into a row's cells. The window and tavrel-tags both list through it.
//
// The entries are read ahead: while the caller takes one entry after the other, a pool fetches
// the search and, for the entries to come, the bytes the reader takes from each file. The caller
// sees nothing of it but the answers, in order; one that is not there yet is a wait the caller
// spends as it likes (the window handles its events meanwhile).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/readahead.h"
#include "tag/filemp3.h"

namespace tavrel {

// What the table shows of one file, column by column.
struct ListingRow {
    std::string album;
    std::string trackText;
    std::string trackName;  // the title, or the file name when the title is blank
    bool trackNameIsFileName = false;  // then it is in the file-name encoding, not the tag's
    std::string artist;
    std::string comment;
};

// The row of a file read into `record`: the title, or the file name with its extension when the
// title trimmed of bytes 0x00 to 0x20 is empty.
ListingRow RowOf(const FILE_MP3& record);

// The path of the entry `name` of `folder`: joined with one separator, except after a bare drive
// ("C:" names the drive's current folder, so nothing goes between).
std::string ListedEntryPath(const std::string& folder, const std::string& name);

// One entry of a listing: its full path and what was fetched of it.
struct ListedFile {
    std::string path;
    FetchedFile bytes;
};

class FolderListing {
public:
    // How far ahead of the caller the pool fetches: enough to keep every thread busy while the
    // caller takes the answers, little enough that an ended listing leaves little fetched unused.
    static constexpr std::size_t kAhead = 4 * ReadAheadPool::kThreads;
    // How long a caller that has other work (the window's events) may wait for an answer at a
    // time: long enough for a local disk, short against what a person notices.
    static constexpr std::chrono::microseconds kPatience{2000};
    // How long such a caller may then leave answers waiting for it when its events let it: about
    // a frame of the table, which shows new rows no more often.
    static constexpr int kBatchWaitMilliseconds = 30;

    // When the pool starts on a listing.
    enum class Start {
        // At once, the search included: the caller never waits in a call on the storage itself
        // (the window, which must answer while a share hangs).
        AtOnce,
        // Once the storage has proved slow: the caller searches and reads each file itself while
        // the answers come at once (a local disk, whose answers the pool would only hand over
        // at a cost), and the pool fetches the rest once kSlowInARow files in a row took
        // `slowAnswer` or longer each. For a caller that would wait for each answer anyway.
        WhenSlow,
    };
    // A warm local disk reads a file in microseconds, a cold one or a share in a millisecond or
    // more; two in a row rule out a thread that was only held up once. The pool, too, fetches
    // with two threads until answers in a row came that slowly, and with all of its threads from
    // then on: on storage that answers at once more threads only queue for the lock and the cores.
    static constexpr std::chrono::microseconds kSlowAnswer{100};
    static constexpr int kSlowInARow = 2;

    // Starts the search of `folder`'s "*.mp3" entries on `pool`; without a pool, each step is
    // made by the call that takes it. A file whose fetch takes `slowAnswer` or longer is a slow
    // answer.
    explicit FolderListing(std::string folder, ReadAheadPool* pool = ReadAheadPool::Default(),
                           Start start = Start::AtOnce, std::chrono::microseconds slowAnswer = kSlowAnswer);
    // Ends the read-ahead: nothing more of this listing starts, what was fetched is dropped.
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    enum class Step {
        File,  // `file` holds the next entry
        Wait,  // its answer is not there yet: the waker is called once it is
        End,   // no more entries (or the folder could not be searched)
    };
    // Takes the next entry when it is there, waiting for it at most `patience`: a local disk
    // answers within it, and the caller saves a turn of its event loop.
    Step TryNext(ListedFile& file, std::chrono::microseconds patience = std::chrono::microseconds(0));
    // Takes the next entry, waiting for it; false at the end.
    bool Next(ListedFile& file);
    // Called on a pool thread once answers have come after a TryNext that waited: a batch of them
    // (half the reach, or the rest of the folder), or the search. A caller that shows each entry
    // as it comes also looks by itself now and then (kBatchWait). Set before the first TryNext.
    void SetWaker(std::function<void()> waker);

    // Entries fetched ahead and not taken yet (for tests that act between the two).
    std::size_t FetchedAhead() const;
    // Whether the pool fetches for this listing (with Start::WhenSlow: since the storage proved slow).
    bool ReadsAhead() const;

    // After the end: whether the folder could be searched, and the system's error code if not.
    bool Searched() const;
    int SearchError() const;

private:
    struct State;
    // The pool that fetches for the listing now; none while the caller reads in turn.
    ReadAheadPool* Pool() const;

    std::shared_ptr<State> state_;
};

}  // namespace tavrel
