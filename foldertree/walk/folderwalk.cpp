#include "foldertree/walk/folderwalk.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <set>
#include <unordered_set>
#include <utility>

#include "platform/text/text.h"

namespace tavrel {

std::string SearchedFolderPath(const std::string& path) {
    // An empty path names the root, as joining it with a name does.
    return path.empty() ? std::string(1, PathSeparator(kNativePathRule)) : path;
}

std::vector<SubFolder> ReadSubFolders(const std::string& path, bool identify) {
    std::vector<SubFolder> folders;
    FolderSearch search;
    if (!search.Open(SearchedFolderPath(path), "*")) return folders;
    FolderEntry entry;
    while (search.Next(entry)) {
        if (entry.name == "." || entry.name == "..") continue;
        if (!entry.isDirectory) continue;
        folders.push_back({std::move(entry.name), entry.isLink, std::nullopt});
    }
    search.Close();
    if (identify)
        for (SubFolder& folder : folders) folder.id = IdentifyFolder(JoinFolderPath(path, folder.name));
    return folders;
}

std::vector<FolderId> WalkRule::RootAndAbove(const std::string& root) {
    return IdentifyFolderAndAncestors(SearchedFolderPath(root));
}

bool WalkRule::MayEnter(const SubFolder& folder, const std::vector<FolderId>& path) {
    if (!folder.id) return !folder.isLink;
    return std::find(path.begin(), path.end(), *folder.id) == path.end();
}

WalkRule::Step WalkRule::Decide(const SubFolder& folder) const {
    if (!MayEnter(folder, path_)) return Step::Leaf;
    if (folder.id && walked_.count(*folder.id) != 0) return Step::FillLater;
    return Step::Enter;
}

bool WalkRule::HeldFolders(const SubFolder& folder) const {
    if (!folder.id) return false;
    const auto walked = walked_.find(*folder.id);
    return walked != walked_.end() && walked->second;
}

void WalkRule::Entered(const SubFolder& folder) {
    if (!folder.id) return;
    path_.push_back(*folder.id);
    walked_.emplace(*folder.id, false);
}

void WalkRule::Left(const SubFolder& folder, bool heldFolders) {
    if (!folder.id) return;
    path_.pop_back();
    walked_[*folder.id] = heldFolders;
}

std::vector<OpenedFolder> ReadOpenedFolder(const std::string& root, const std::vector<std::string>& line) {
    std::string path = root;
    WalkRule rule(WalkRule::RootAndAbove(path));
    for (const std::string& caption : line) {
        path = JoinFolderPath(path, caption);
        rule.Entered(SubFolder{caption, false, IdentifyFolder(path)});
    }
    std::vector<OpenedFolder> opened;
    for (const SubFolder& folder : ReadSubFolders(path)) {
        OpenedFolder child{folder.name, false};
        // The walk's rule: a folder it would not enter gets no expand button.
        if (rule.Decide(folder) != WalkRule::Step::Leaf)
            child.hasChildren = !ReadSubFolders(JoinFolderPath(path, folder.name), false).empty();
        opened.push_back(std::move(child));
    }
    return opened;
}

namespace {

// What a folder's fetched sub-folders are filed under: its identity, which is the same by every
// way to it, or its path where the platform cannot tell one.
std::string FolderKey(const std::string& path, const std::optional<FolderId>& id) {
    if (!id) return "p" + path;
    std::string key(1 + 2 * sizeof(std::uint64_t), 'i');
    for (std::size_t i = 0; i < sizeof(std::uint64_t); ++i) {
        key[1 + i] = static_cast<char>(id->volume >> (8 * i));
        key[1 + sizeof(std::uint64_t) + i] = static_cast<char>(id->node >> (8 * i));
    }
    return key;
}

}  // namespace

// The walk's read-ahead, shared with the jobs that run for it; guarded by the pool's lock.
struct WalkAhead::State : ReadAheadPool::Source, std::enable_shared_from_this<WalkAhead::State> {
    // A folder to fetch. The queue runs in the walk's order: asked-for folders first, then by the
    // position in a depth-first walk (the sibling indexes from the root down).
    struct Queued {
        bool asked = false;
        std::vector<std::uint32_t> order;
        std::string key;
        bool operator<(const Queued& other) const {
            if (asked != other.asked) return asked;
            if (order != other.order) return order < other.order;
            return key < other.key;
        }
    };
    struct Folder {
        enum class Stage { Queued, Running, Done } stage = Stage::Queued;
        std::string path;
        std::vector<FolderId> walkPath;  // the identities above it and its own, as the read-ahead reached it
        Queued queued;
        std::vector<SubFolder> subFolders;
    };

    std::string root;
    ReadAheadPool* pool = nullptr;
    std::function<void()> waker;

    bool rootStarted = false;
    bool rootDone = false;
    std::vector<FolderId> rootAndAbove;
    std::set<Queued> queue;
    std::unordered_map<std::string, Folder> folders;
    std::unordered_set<FolderId, FolderIdHash> claimed;
    // The keys of the folders fetched since the walk last looked. The walk moves those folders
    // into `collected` all at once, which its thread alone touches: while the read-ahead is ahead
    // it takes one lock for many folders, not one for each.
    std::vector<std::string> published;
    std::unordered_map<std::string, Folder> collected;
    std::string waitingFor;  // the key the walk waits for; empty: the root's identities, or none
    bool waiting = false;
    bool ended = false;
    std::condition_variable answered;

    void Enqueue(const std::string& key, std::string path, std::vector<FolderId> walkPath, Queued queued) {
        Folder& folder = folders[key];
        folder.path = std::move(path);
        folder.walkPath = std::move(walkPath);
        queued.key = key;
        folder.queued = queued;
        queue.insert(std::move(queued));
    }

    ReadAheadPool::Job TakeJob() override {
        if (ended) return {};
        if (!rootStarted) {
            rootStarted = true;
            return [self = shared_from_this()](std::unique_lock<std::mutex>& lock) {
                State& s = *self;
                std::vector<FolderId> ids = WalkRule::RootAndAbove(s.root);
                lock.lock();
                if (s.ended) return;
                s.rootAndAbove = ids;
                s.rootDone = true;
                for (const FolderId& id : ids) s.claimed.insert(id);
                if (s.folders.count(FolderKey(s.root, std::nullopt)) == 0)
                    s.Enqueue(FolderKey(s.root, std::nullopt), s.root, std::move(ids), Queued{});
                s.pool->NotifyLocked();
                s.Answered(lock, std::string());
            };
        }
        if (queue.empty()) return {};
        const Queued next = *queue.begin();
        queue.erase(queue.begin());
        Folder& folder = folders[next.key];
        folder.stage = Folder::Stage::Running;
        return [self = shared_from_this(), key = next.key, path = folder.path, walkPath = folder.walkPath,
                order = next.order](std::unique_lock<std::mutex>& lock) mutable {
            State& s = *self;
            std::vector<SubFolder> found = ReadSubFolders(path);
            // Going ahead of the walk: the sub-folders it may enter, made ready outside the lock,
            // which the walk takes for every folder.
            struct Next {
                std::string key;
                std::string path;
                std::optional<FolderId> id;
                std::vector<FolderId> walkPath;
                Queued queued;
            };
            std::vector<Next> ahead;
            ahead.reserve(found.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                const SubFolder& sub = found[i];
                if (!WalkRule::MayEnter(sub, walkPath)) continue;
                Next n;
                n.path = JoinFolderPath(path, sub.name);
                n.key = FolderKey(n.path, sub.id);
                n.id = sub.id;
                n.walkPath = walkPath;
                if (sub.id) n.walkPath.push_back(*sub.id);
                n.queued.order = order;
                n.queued.order.push_back(static_cast<std::uint32_t>(i));
                ahead.push_back(std::move(n));
            }
            lock.lock();
            if (s.ended) return;
            std::size_t queuedNow = 0;
            for (Next& n : ahead) {
                // Each folder once, whichever way reached it first.
                if (n.id && !s.claimed.insert(*n.id).second) continue;
                if (s.folders.count(n.key) != 0) continue;
                s.Enqueue(n.key, std::move(n.path), std::move(n.walkPath), std::move(n.queued));
                ++queuedNow;
            }
            Folder& stored = s.folders[key];
            stored.subFolders = std::move(found);
            stored.stage = Folder::Stage::Done;
            if (queuedNow > 1) s.pool->NotifyLocked(queuedNow - 1);
            s.Answered(lock, key);
            s.published.push_back(std::move(key));
        };
    }

    void Answered(std::unique_lock<std::mutex>& lock, const std::string& key) {
        if (waitingFor != key) return;
        answered.notify_all();
        if (!waiting) return;
        waiting = false;
        // Under the lock: once the listing or walk has ended (which takes it), no waker runs
        // for it any more, so none reaches an application that is gone.
        if (waker) waker();
        static_cast<void>(lock);
    }

    // By the walk's thread, with or without the lock: the folder, if it was collected.
    bool TakeCollected(const std::string& key, std::vector<SubFolder>& out) {
        const auto got = collected.find(key);
        if (got == collected.end()) return false;
        out = std::move(got->second.subFolders);
        collected.erase(got);
        return true;
    }

    bool TryTakeLocked(const std::string& path, const std::optional<FolderId>& id,
                       const std::vector<FolderId>& walkPath, std::vector<SubFolder>& out) {
        if (pool == nullptr) {
            out = ReadSubFolders(path);
            return true;
        }
        return TryTakeLocked(FolderKey(path, id), path, id, walkPath, out);
    }
    bool TryTakeLocked(const std::string& key, const std::string& path, const std::optional<FolderId>& id,
                       const std::vector<FolderId>& walkPath, std::vector<SubFolder>& out) {
        // The nodes move over whole: no allocation under the lock.
        for (const std::string& done : published) {
            auto node = folders.extract(done);
            if (!node.empty()) collected.insert(std::move(node));
        }
        published.clear();
        if (TakeCollected(key, out)) return true;
        auto known = folders.find(key);
        if (known == folders.end()) {
            // Not reached ahead (the way the read-ahead took to it was another): fetched next.
            if (id) claimed.insert(*id);
            Queued queued;
            queued.asked = true;
            Enqueue(key, path, walkPath, queued);
            pool->NotifyLocked(1);
        } else if (known->second.stage == Folder::Stage::Queued && !known->second.queued.asked) {
            queue.erase(known->second.queued);
            known->second.queued.asked = true;
            queue.insert(known->second.queued);
            pool->NotifyLocked(1);
        }
        waitingFor = key;
        return false;
    }
};

WalkAhead::WalkAhead(std::string root, ReadAheadPool* pool) : state_(std::make_shared<State>()), pool_(pool) {
    state_->root = std::move(root);
    state_->pool = pool;
    if (pool_ == nullptr) return;
    std::lock_guard<std::mutex> lock(pool_->Mutex());
    pool_->AddLocked(state_);
}

WalkAhead::~WalkAhead() {
    if (pool_ == nullptr) return;
    std::lock_guard<std::mutex> lock(pool_->Mutex());
    state_->ended = true;
    state_->waiting = false;
    state_->queue.clear();
    state_->folders.clear();
    state_->published.clear();
    state_->collected.clear();
    pool_->RemoveLocked(state_.get());
}

void WalkAhead::SetWaker(std::function<void()> waker) {
    if (pool_ == nullptr) {
        state_->waker = std::move(waker);
        return;
    }
    std::lock_guard<std::mutex> lock(pool_->Mutex());
    state_->waker = std::move(waker);
}

bool WalkAhead::TryRootAndAbove(std::vector<FolderId>& ids) {
    if (pool_ == nullptr) {
        ids = WalkRule::RootAndAbove(state_->root);
        return true;
    }
    std::lock_guard<std::mutex> lock(pool_->Mutex());
    if (state_->rootDone) {
        ids = state_->rootAndAbove;
        return true;
    }
    state_->waitingFor.clear();
    state_->waiting = true;
    return false;
}

bool WalkAhead::TryTake(const std::string& path, const std::optional<FolderId>& id,
                        const std::vector<FolderId>& walkPath, std::vector<SubFolder>& folders,
                        std::chrono::microseconds patience) {
    if (pool_ == nullptr) return state_->TryTakeLocked(path, id, walkPath, folders);
    const std::string key = FolderKey(path, id);
    if (state_->TakeCollected(key, folders)) return true;
    std::unique_lock<std::mutex> lock(pool_->Mutex());
    if (state_->TryTakeLocked(key, path, id, walkPath, folders)) return true;
    if (patience.count() > 0) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (state_->answered.wait_until(lock, until) != std::cv_status::timeout)
            if (state_->TryTakeLocked(key, path, id, walkPath, folders)) return true;
        if (state_->TryTakeLocked(key, path, id, walkPath, folders)) return true;
    }
    state_->waiting = true;
    return false;
}

std::vector<FolderId> WalkAhead::RootAndAbove() {
    if (pool_ == nullptr) return WalkRule::RootAndAbove(state_->root);
    std::unique_lock<std::mutex> lock(pool_->Mutex());
    state_->answered.wait(lock, [this] { return state_->rootDone; });
    return state_->rootAndAbove;
}

std::vector<SubFolder> WalkAhead::Take(const std::string& path, const std::optional<FolderId>& id,
                                       const std::vector<FolderId>& walkPath) {
    std::vector<SubFolder> folders;
    if (pool_ == nullptr) {
        state_->TryTakeLocked(path, id, walkPath, folders);
        return folders;
    }
    std::unique_lock<std::mutex> lock(pool_->Mutex());
    while (!state_->TryTakeLocked(path, id, walkPath, folders)) state_->answered.wait(lock);
    return folders;
}

}  // namespace tavrel
