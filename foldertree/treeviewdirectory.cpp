#include "foldertree/treeviewdirectory.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/encoding.h"
#include "platform/foldersearch.h"
#include "platform/qt/application.h"

namespace tavrel {

std::string DirectoryNameWithoutSeparator(std::string_view text, PathRule rule) {
    if (!EndsWithSeparator(text, rule)) return std::string(text);
    // "/" names the root of the whole file system: without it nothing would be left to show.
    if (rule == PathRule::Posix && text.size() == 1) return std::string(text);
    return std::string(text.substr(0, text.size() - 1));
}

std::string JoinFolderPath(std::string_view folder, std::string_view name, PathRule rule) {
    std::string path(folder);
    if (!EndsWithSeparator(folder, rule)) path += PathSeparator(rule);
    path += name;
    return path;
}

// What one walk carries: the property values of its start (changes act at the next refresh), the
// node generation it adds under, and the identities of the folders it must not enter: the root,
// the folders above it and those on its current path.
struct TTreeViewDirectory::Walk {
    unsigned long long clearCount = 0;
    std::int32_t imageIndex = 0;
    std::int32_t selectedIndex = 0;
    bool interrupt = false;
    QPointer<TTreeViewDirectory> tree;
    std::vector<FolderId> ancestors;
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
    return QString::fromStdString(NativeToUtf8(FDirectoryName));
}

void TTreeViewDirectory::set_DirectoryName(const QString& text) {
    _SetDirectoryName(Utf8ToNative(text.toStdString()));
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

    TTreeNode* parent = FParentNode ? Items()->AddChild(nullptr, root) : nullptr;
    EnumFolders(walk, root, parent);
}

void TTreeViewDirectory::_setEnumFolders(std::string path, TTreeNode* parent) {
    Walk walk = StartWalk(path);
    EnumFolders(walk, path, parent);
}

bool TTreeViewDirectory::EnumFolders(Walk& walk, const std::string& path, TTreeNode* parent) {
    // The folder's own entries are read completely before its sub-folders are entered, so a deep
    // hierarchy holds one open search at a time.
    std::vector<FolderEntry> folders;
    {
        FolderSearch search;
        // An empty path names the root, as joining it with a name does.
        if (!search.Open(path.empty() ? std::string(1, PathSeparator(kNativePathRule)) : path, "*")) return true;
        FolderEntry entry;
        while (search.Next(entry)) {
            if (entry.name == "." || entry.name == "..") continue;
            if (!entry.isDirectory) continue;
            folders.push_back(std::move(entry));
        }
    }

    for (const FolderEntry& folder : folders) {
        TTreeNode* node = Items()->AddChild(parent, folder.name, walk.imageIndex, walk.selectedIndex);
        // Links and junctions to folders are followed, but a folder on the current path, the root
        // or a folder above it is never entered again (its node stays a leaf): every walk ends.
        const std::string childPath = JoinFolderPath(path, folder.name);
        const std::optional<FolderId> id = IdentifyFolder(childPath);
        const bool seen = id && std::find(walk.ancestors.begin(), walk.ancestors.end(), *id) != walk.ancestors.end();
        if (!seen && (id || !folder.isLink)) {
            if (id) walk.ancestors.push_back(*id);
            const bool goOn = EnumFolders(walk, childPath, node);
            if (id) walk.ancestors.pop_back();
            if (!goOn) return false;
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

}  // namespace tavrel
