// The folder walk's rule, below the toolkit: which sub-folders a walk of the tree enters, which it
// leaves as leaves and which it leaves to be filled later, and the walk's read-ahead. The tree's
// refill and its expansion of a node both follow this one rule.
//
// Links and junctions to folders are followed, but a folder on the walk's current path, the root
// or a folder above it is never entered again, compared by identity, so every walk ends. A folder
// reached again through another link (links that branch and meet again) is not walked a second
// time: its node fills when it is expanded.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/os/foldersearch.h"
#include "platform/os/readahead.h"

namespace tavrel {

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const {
        return std::hash<std::uint64_t>()(id.node * 0x9E3779B97F4A7C15ull ^ id.volume);
    }
};

// One sub-folder as the walk sees it: its name, whether it is a link, its identity when the
// platform can tell it.
struct SubFolder {
    std::string name;
    bool isLink = false;
    std::optional<FolderId> id;
};

// The path the folder search is given for a folder of the tree ("" names the root).
std::string SearchedFolderPath(const std::string& path);
// The sub-folders of `path` in the folder search's order ("." and ".." left out), each identified
// when `identify` is set. None when the folder cannot be searched.
std::vector<SubFolder> ReadSubFolders(const std::string& path, bool identify = true);

class WalkRule {
public:
    // A walk below the folder whose identity and its ancestors' are `rootAndAbove`.
    explicit WalkRule(std::vector<FolderId> rootAndAbove) : path_(std::move(rootAndAbove)) {}
    // The identities the walk of `root` starts with.
    static std::vector<FolderId> RootAndAbove(const std::string& root);

    enum class Step {
        Enter,      // walk into it
        Leaf,       // on the current path, or a link the platform cannot identify: never entered
        FillLater,  // walked before through another way: its node fills when it is expanded
    };
    Step Decide(const SubFolder& folder) const;
    // For FillLater: whether the folder held folders when it was walked.
    bool HeldFolders(const SubFolder& folder) const;
    // Around the walk of an entered folder: it is on the path while its sub-folders are walked.
    void Entered(const SubFolder& folder);
    void Left(const SubFolder& folder, bool heldFolders);
    // What a read-ahead may enter ahead of the walk: anything the walk could enter from that path.
    static bool MayEnter(const SubFolder& folder, const std::vector<FolderId>& path);
    // The identities of the folders on the current path, the root's ancestors first.
    const std::vector<FolderId>& Path() const { return path_; }

private:
    std::vector<FolderId> path_;
    std::unordered_map<FolderId, bool, FolderIdHash> walked_;
};

// One sub-folder of a node the walk left to be filled later, as opening the node shows it: its
// name and whether it gets an expand button (it holds folders and the walk's rule would enter it).
struct OpenedFolder {
    std::string name;
    bool hasChildren = false;
};
// The sub-folders of the folder a node stands for: `root` joined with `line`, the captions from
// the top-level node down to the node, seen by the rule of the walk that left the node (the
// folders of the line on its path).
std::vector<OpenedFolder> ReadOpenedFolder(const std::string& root, const std::vector<std::string>& line);

// The read-ahead of one walk: the sub-folders of the folders the walk will enter, fetched by the
// pool in the walk's order (depth first), so that many folder reads are under way at once. The
// walk still takes each folder's sub-folders itself, in its own order, and decides by its rule.
class WalkAhead {
public:
    // How long a walk that has other work (the window's events) may wait for an answer at a
    // time: long enough for a local disk, short against what a person notices.
    static constexpr std::chrono::microseconds kPatience{2000};

    // Starts with `root`: its identity and its ancestors', and its sub-folders.
    explicit WalkAhead(std::string root, ReadAheadPool* pool = ReadAheadPool::Default());
    // Ends the read-ahead: nothing more of this walk starts; what was fetched is dropped.
    ~WalkAhead();
    WalkAhead(const WalkAhead&) = delete;
    WalkAhead& operator=(const WalkAhead&) = delete;

    // The identities the walk starts with, once fetched; false while they are not there.
    bool TryRootAndAbove(std::vector<FolderId>& ids);
    // The sub-folders of the folder at `path` with the identity `id` (none for the root, or when
    // the platform cannot tell it), whose walk has `walkPath` as its path (the folder's identity
    // last), once fetched; false while they are not there: they are fetched first from now on,
    // and the waker is called once they are.
    // It waits for them at most `patience`: a local disk answers within it.
    bool TryTake(const std::string& path, const std::optional<FolderId>& id, const std::vector<FolderId>& walkPath,
                 std::vector<SubFolder>& folders, std::chrono::microseconds patience = std::chrono::microseconds(0));
    // The same, waiting.
    std::vector<FolderId> RootAndAbove();
    std::vector<SubFolder> Take(const std::string& path, const std::optional<FolderId>& id,
                                const std::vector<FolderId>& walkPath);
    void SetWaker(std::function<void()> waker);

private:
    struct State;
    std::shared_ptr<State> state_;
    ReadAheadPool* pool_;
};

}  // namespace tavrel
