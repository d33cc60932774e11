#include "filelist/listing/folderlisting.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <utility>
#include <vector>

#include "platform/os/foldersearch.h"
#include "platform/text/text.h"

namespace tavrel {

ListingRow RowOf(const FILE_MP3& record) {
    ListingRow row;
    row.album = record.Album;
    row.trackText = record.TrackText;
    row.trackNameIsFileName = Trim(record.Title).empty();
    row.trackName = row.trackNameIsFileName ? record.FileName : record.Title;
    row.artist = record.Artist;
    row.comment = record.Comment;
    return row;
}

std::string ListedEntryPath(const std::string& folder, const std::string& name) {
    if (kNativePathRule == PathRule::Windows && AnsiLastChar(folder) == ":") return folder + name;
    return JoinFolderPath(folder, name);
}

// The listing's state, shared with the jobs that run for it. Everything but `folder`, `pool` and
// `waker` (set before the first job) is guarded by the pool's lock; while the caller reads in
// turn, nothing else touches it.
struct FolderListing::State : ReadAheadPool::Source, std::enable_shared_from_this<FolderListing::State> {
    enum class Search { NotStarted, Running, Done };

    std::string folder;
    std::string prefix;  // what every entry's path starts with: the folder, joined to a name
    ReadAheadPool* pool = nullptr;
    std::function<void()> waker;
    // Start::WhenSlow, while the caller reads in turn: the pool to hand the rest to, and how the
    // storage has answered.
    ReadAheadPool* later = nullptr;
    std::chrono::microseconds slowAnswer{0};
    int slowInARow = 0;
    // On storage that answers at once, two threads keep well ahead of any caller; more would only
    // queue for the lock and the cores. All of them fetch once answers in a row came slowly.
    bool wide = false;
    std::size_t running = 0;  // fetches under way

    Search search = Search::NotStarted;
    bool searched = false;
    int searchError = 0;
    std::vector<std::string> names;
    std::unique_ptr<HeldFolder> held;  // set with the names, before any file's fetch
    // Entry i's bytes once fetched, until the caller takes them.
    std::vector<std::optional<FetchedFile>> fetched;
    std::size_t started = 0;  // entries whose fetch has started
    std::size_t taken = 0;    // entries the caller has taken
    bool ended = false;
    bool waiting = false;
    std::size_t fetchedCount = 0;  // entries fetched and not taken yet
    std::condition_variable answered;

    struct SearchResult {
        bool opened = false;
        int error = 0;
        std::vector<std::string> names;
        std::unique_ptr<HeldFolder> held;
    };
    // The folder's entries, and the folder its entries' paths name (`prefix`) held open for them.
    static SearchResult SearchFolder(const std::string& folder, const std::string& prefix) {
        SearchResult result;
        FolderSearch folderSearch;
        result.opened = folderSearch.Open(folder, "*.mp3");
        if (!result.opened) {
            result.error = folderSearch.Error();
            return result;
        }
        FolderEntry entry;
        while (folderSearch.Next(entry)) result.names.push_back(std::move(entry.name));
        folderSearch.Close();
        if (!result.names.empty()) result.held = std::make_unique<HeldFolder>(prefix);
        return result;
    }
    // One entry's bytes: through the held folder, by the entry's name.
    FetchedFile Fetch(const std::string& name, const std::string& path) const {
        return held ? FetchFileIn(*held, name, path) : FetchFile(path.c_str());
    }
    void StoreSearch(SearchResult&& result) {
        held = std::move(result.held);
        names = std::move(result.names);
        // Slots only for a pool to fill.
        if (pool != nullptr) fetched.resize(names.size());
        searched = result.opened;
        searchError = result.error;
        search = Search::Done;
    }

    ReadAheadPool::Job TakeJob() override {
        if (ended) return {};
        if (search == Search::NotStarted) {
            search = Search::Running;
            return [self = shared_from_this()](std::unique_lock<std::mutex>& lock) {
                State& s = *self;
                SearchResult result = SearchFolder(s.folder, s.prefix);
                lock.lock();
                if (s.ended) return;
                s.StoreSearch(std::move(result));
                s.pool->NotifyLocked(s.Threads());
                s.Answered(lock);
            };
        }
        if (search != Search::Done || started >= names.size() || started >= taken + kAhead || running >= Threads())
            return {};
        const std::size_t index = started++;
        ++running;
        return [self = shared_from_this(), index, name = names[index],
                path = prefix + names[index]](std::unique_lock<std::mutex>& lock) {
            State& s = *self;
            const auto start = std::chrono::steady_clock::now();
            FetchedFile bytes = s.Fetch(name, path);
            const bool slow = std::chrono::steady_clock::now() - start >= s.slowAnswer;
            lock.lock();
            --s.running;
            if (s.ended) return;
            s.slowInARow = slow ? s.slowInARow + 1 : 0;
            if (!s.wide && s.slowInARow >= kSlowInARow) {
                s.wide = true;
                s.pool->NotifyLocked();
            }
            s.fetched[index] = bytes;
            ++s.fetchedCount;
            if (index == s.taken) s.answered.notify_all();
            // A caller that waits is woken for a batch of answers, not for each: half the reach,
            // or the rest of the folder.
            if (s.fetchedCount >= kAhead / 2 || s.fetchedCount == s.names.size() - s.taken) s.Answered(lock);
        };
    }

    // How many of the pool's threads may fetch for the listing at once.
    std::size_t Threads() const { return wide ? ReadAheadPool::kThreads : kNarrow; }
    static constexpr std::size_t kNarrow = 2;

    // The storage proved slow: the pool fetches from the next entry on. Called without the lock,
    // by the caller, which alone has touched the state so far.
    void HandToPool() {
        started = taken;
        wide = true;
        fetched.resize(names.size());
        std::lock_guard<std::mutex> lock(later->Mutex());
        pool = std::exchange(later, nullptr);
        pool->AddLocked(shared_from_this());
    }

    // The caller may be waiting for what was just stored: wake it.
    void Answered(std::unique_lock<std::mutex>& lock) {
        answered.notify_all();
        if (!waiting) return;
        waiting = false;
        // Under the lock: once the listing or walk has ended (which takes it), no waker runs
        // for it any more, so none reaches an application that is gone.
        if (waker) waker();
        static_cast<void>(lock);
    }

    // Under the lock (or with no pool): the next step, taking the entry when it is there.
    Step StepLocked(ListedFile& file) {
        if (ended) return Step::End;
        if (pool == nullptr && search == Search::NotStarted) StoreSearch(SearchFolder(folder, prefix));
        if (search != Search::Done) return Step::Wait;
        if (taken >= names.size()) return Step::End;
        // ListedEntryPath, with the folder's part made once; into the caller's own memory.
        file.path.assign(prefix).append(names[taken]);
        if (pool == nullptr && later == nullptr) {
            file.bytes = Fetch(names[taken], file.path);
        } else if (pool == nullptr) {
            const auto start = std::chrono::steady_clock::now();
            file.bytes = Fetch(names[taken], file.path);
            slowInARow = std::chrono::steady_clock::now() - start >= slowAnswer ? slowInARow + 1 : 0;
        } else {
            if (!fetched[taken]) return Step::Wait;
            file.bytes = *fetched[taken];
            fetched[taken].reset();
            --fetchedCount;
        }
        ++taken;
        // Threads that end a fetch take the next by themselves; those asleep are woken once the
        // entries fetched ahead run down to half, not for every entry taken (each wake-up costs
        // this thread a call into the system).
        if (pool != nullptr && started < names.size() && started - taken == kAhead / 2)
            pool->NotifyLocked(std::min(kAhead / 2, Threads()));
        // Last: from here on the pool's threads share the state.
        if (later != nullptr && slowInARow >= kSlowInARow) HandToPool();
        return Step::File;
    }
};

FolderListing::FolderListing(std::string folder, ReadAheadPool* pool, Start start, std::chrono::microseconds slowAnswer)
    : state_(std::make_shared<State>()) {
    state_->folder = std::move(folder);
    state_->prefix = ListedEntryPath(state_->folder, std::string());
    state_->slowAnswer = slowAnswer;
    if (pool == nullptr) return;
    if (start == Start::WhenSlow) {
        state_->later = pool;
        return;
    }
    state_->pool = pool;
    std::lock_guard<std::mutex> lock(pool->Mutex());
    pool->AddLocked(state_);
}

FolderListing::~FolderListing() {
    ReadAheadPool* const pool = Pool();
    if (pool == nullptr) return;
    std::lock_guard<std::mutex> lock(pool->Mutex());
    state_->ended = true;
    state_->waiting = false;
    state_->fetched.clear();
    state_->names.clear();
    pool->RemoveLocked(state_.get());
}

// Set only by the caller's own calls, so read without the lock.
ReadAheadPool* FolderListing::Pool() const { return state_->pool; }

bool FolderListing::ReadsAhead() const { return Pool() != nullptr; }

void FolderListing::SetWaker(std::function<void()> waker) {
    ReadAheadPool* const pool = Pool();
    if (pool == nullptr) {
        state_->waker = std::move(waker);
        return;
    }
    std::lock_guard<std::mutex> lock(pool->Mutex());
    state_->waker = std::move(waker);
}

FolderListing::Step FolderListing::TryNext(ListedFile& file, std::chrono::microseconds patience) {
    ReadAheadPool* const pool = Pool();
    if (pool == nullptr) return state_->StepLocked(file);
    std::unique_lock<std::mutex> lock(pool->Mutex());
    Step step = state_->StepLocked(file);
    if (step == Step::Wait && patience.count() > 0) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (step == Step::Wait && state_->answered.wait_until(lock, until) != std::cv_status::timeout)
            step = state_->StepLocked(file);
        if (step == Step::Wait) step = state_->StepLocked(file);
    }
    if (step == Step::Wait) state_->waiting = true;
    return step;
}

bool FolderListing::Next(ListedFile& file) {
    ReadAheadPool* const pool = Pool();
    if (pool == nullptr) return state_->StepLocked(file) == Step::File;
    std::unique_lock<std::mutex> lock(pool->Mutex());
    for (;;) {
        const Step step = state_->StepLocked(file);
        if (step != Step::Wait) return step == Step::File;
        state_->answered.wait(lock);
    }
}

std::size_t FolderListing::FetchedAhead() const {
    ReadAheadPool* const pool = Pool();
    if (pool == nullptr) return 0;
    std::lock_guard<std::mutex> lock(pool->Mutex());
    std::size_t count = 0;
    for (const std::optional<FetchedFile>& file : state_->fetched) count += file.has_value() ? 1 : 0;
    return count;
}

bool FolderListing::Searched() const {
    ReadAheadPool* const pool = Pool();
    if (pool == nullptr) return state_->searched;
    std::lock_guard<std::mutex> lock(pool->Mutex());
    return state_->searched;
}

int FolderListing::SearchError() const {
    ReadAheadPool* const pool = Pool();
    if (pool == nullptr) return state_->searchError;
    std::lock_guard<std::mutex> lock(pool->Mutex());
    return state_->searchError;
}

}  // namespace tavrel
