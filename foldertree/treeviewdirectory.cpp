#include "foldertree/treeviewdirectory.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/os/foldersearch.h"
#include "platform/qt/application.h"
#include "platform/qt/widgettext.h"
#include "platform/text/encoding.h"

namespace tavrel {

std::string DirectoryNameWithoutSeparator(std::string_view text, PathRule rule) {
    if (!EndsWithSeparator(text, rule)) return std::string(text);
    // "/" names the root of the whole file system: without it nothing would be left to show.
    if (rule == PathRule::Posix && text.size() == 1) return std::string(text);
    return std::string(text.substr(0, text.size() - 1));
}

namespace {

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const {
        return std::hash<std::uint64_t>()(id.node * 0x9E3779B97F4A7C15ull ^ id.volume);
    }
};

bool Contains(const std::vector<FolderId>& ids, const FolderId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The sub-folders of `path`, in the folder search's order.
std::vector<FolderEntry> SubFolders(const std::string& path) {
    std::vector<FolderEntry> folders;
    FolderSearch search;
    // An empty path names the root, as joining it with a name does.
    if (!search.Open(path.empty() ? std::string(1, PathSeparator(kNativePathRule)) : path, "*")) return folders;
    FolderEntry entry;
    while (search.Next(entry)) {
        if (entry.name == "." || entry.name == "..") continue;
        if (!entry.isDirectory) continue;
        folders.push_back(std::move(entry));
    }
    return folders;
}

}  // namespace

// What one walk carries: the property values of its start (changes act at the next refresh), the
// node generation it adds under, the identities of the folders it must not enter (the root, the
// folders above it and those on its current path), and of those it has walked, each with whether
// it held folders: links that branch and meet again would otherwise walk a folder once for every
// way to it, 2^n times for n such steps.
struct TTreeViewDirectory::Walk {
    unsigned long long clearCount = 0;
    std::int32_t imageIndex = 0;
    std::int32_t selectedIndex = 0;
    bool interrupt = false;
    QPointer<TTreeViewDirectory> tree;
    std::vector<FolderId> ancestors;
    std::unordered_map<FolderId, bool, FolderIdHash> walked;
};

TTreeViewDirectory::TTreeViewDirectory(QWidget* owner) : TTreeView(owner) {
    _SetDirectoryName(std::string());
    _SetIndexImage(0);
    _SetIndexSelected(0);
    _SetUpdate(false);
    _SetInterrupt(false);
    _SetParentNode(false);
}

TTreeViewDirectory::~TTreeViewDirectory() = default;

void TTreeViewDirectory::_SetDirectoryName(const std::string& text) {
    if (text == FDirectoryName) return;
    FDirectoryName = DirectoryNameWithoutSeparator(text);
}

void TTreeViewDirectory::_SetIndexImage(std::int32_t value) {
    if (value != FIndexImage) FIndexImage = value;
}

void TTreeViewDirectory::_SetIndexSelected(std::int32_t value) {
    if (value != FIndexSelected) FIndexSelected = value;
}

void TTreeViewDirectory::_SetUpdate(bool value) {
    if (value != FUpdate) FUpdate = value;
}

void TTreeViewDirectory::_SetInterrupt(bool value) {
    if (value != FInterrupt) FInterrupt = value;
}

void TTreeViewDirectory::_SetParentNode(bool value) {
    if (value != FParentNode) FParentNode = value;
}

QString TTreeViewDirectory::DirectoryNameText() const {
    return DecodeText(FDirectoryName);
}

void TTreeViewDirectory::set_DirectoryName(const QString& text) {
    _SetDirectoryName(EncodeText(text));
}

TTreeViewDirectory::Walk TTreeViewDirectory::StartWalk(const std::string& root) {
    Walk walk;
    walk.clearCount = Items()->ClearCount();
    walk.imageIndex = FIndexImage;
    walk.selectedIndex = FIndexSelected;
    walk.interrupt = FInterrupt;
    walk.tree = this;
    walk.ancestors = IdentifyFolderAndAncestors(root.empty() ? std::string(1, PathSeparator(kNativePathRule)) : root);
    return walk;
}

void TTreeViewDirectory::_refreshDirectoryView() {
    if (Trim(FDirectoryName).empty()) return;
    Items()->Clear();

    // The root may be changed by an event handler during the walk; this walk keeps its own.
    const std::string root = FDirectoryName;
    Walk walk = StartWalk(root);

    // The lock is released as it was taken, whatever _Update says by then, unless the tree is gone.
    struct UpdateLock {
        QPointer<TTreeViewDirectory> tree;
        bool held;
        ~UpdateLock() {
            if (held && tree) tree->Items()->EndUpdate();
        }
    } lock{this, FUpdate};
    if (lock.held) Items()->BeginUpdate();

    FFilledRoot = root;
    FFilledUnderTopNode = FParentNode;
    TTreeNode* parent = FParentNode ? Items()->AddChild(nullptr, root) : nullptr;
    EnumFolders(walk, root, parent);
}

void TTreeViewDirectory::_setEnumFolders(const std::string& path, TTreeNode* parent) {
    Walk walk = StartWalk(path);
    EnumFolders(walk, path, parent);
}

bool TTreeViewDirectory::EnumFolders(Walk& walk, const std::string& path, TTreeNode* parent) {
    // The folder's own entries are read completely before its sub-folders are entered, so a deep
    // hierarchy holds one open search at a time.
    const std::vector<FolderEntry> folders = SubFolders(path);

    for (const FolderEntry& folder : folders) {
        TTreeNode* node = Items()->AddChild(parent, folder.name, walk.imageIndex, walk.selectedIndex);
        // Links and junctions to folders are followed, but a folder on the current path, the root
        // or a folder above it is never entered again (its node stays a leaf): every walk ends.
        const std::string childPath = JoinFolderPath(path, folder.name);
        const std::optional<FolderId> id = IdentifyFolder(childPath);
        const bool onPath = id && Contains(walk.ancestors, *id);
        const auto walkedBefore = id ? walk.walked.find(*id) : walk.walked.end();
        if (walkedBefore != walk.walked.end() && !onPath) {
            // Walked already through another way: this node fills when it is expanded.
            node->SetHasChildren(walkedBefore->second);
        } else if (!onPath && (id || !folder.isLink)) {
            if (id) {
                walk.ancestors.push_back(*id);
                walk.walked.emplace(*id, false);
            }
            // A walk that stops was overtaken: its nodes may be gone already, so none is read.
            if (!EnumFolders(walk, childPath, node)) return false;
            if (id) {
                walk.ancestors.pop_back();
                walk.walked[*id] = node->Count() > 0;
            }
        }
        if (walk.interrupt) {
            ProcessMessages();
            // A newer refresh (or anyone) cleared the nodes, or the tree itself was destroyed:
            // the parents this walk holds are gone. Once the application is to end, nobody will
            // see the rest.
            if (!walk.tree || Items()->ClearCount() != walk.clearCount || Terminated()) return false;
        }
    }
    return true;
}

void TTreeViewDirectory::Expanding(TTreeNode* node) {
    // The node's folder and those it hangs under, as the walk that left it saw them.
    std::vector<const TTreeNode*> line;
    for (const TTreeNode* n = node; n; n = n->GetParent()) line.push_back(n);
    std::reverse(line.begin(), line.end());
    std::string path = FFilledRoot;
    std::vector<FolderId> ancestors =
        IdentifyFolderAndAncestors(path.empty() ? std::string(1, PathSeparator(kNativePathRule)) : path);
    for (std::size_t i = FFilledUnderTopNode ? 1 : 0; i < line.size(); ++i) {
        path = JoinFolderPath(path, line[i]->Text());
        if (const auto id = IdentifyFolder(path)) ancestors.push_back(*id);
    }

    for (const FolderEntry& folder : SubFolders(path)) {
        TTreeNode* child = Items()->AddChild(node, folder.name, FIndexImage, FIndexSelected);
        const std::string childPath = JoinFolderPath(path, folder.name);
        const std::optional<FolderId> id = IdentifyFolder(childPath);
        // The walk's rule: never into a folder on the path, nor through a link it cannot tell.
        if ((id && Contains(ancestors, *id)) || (!id && folder.isLink)) continue;
        child->SetHasChildren(!SubFolders(childPath).empty());
    }
}

}  // namespace tavrel
