#include "foldertree/treeviewdirectory.h"

#include <QPointer>
#include <memory>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "foldertree/walk/folderwalk.h"
#include "platform/os/foldersearch.h"
#include "platform/os/readahead.h"
#include "platform/qt/application.h"
#include "platform/qt/widgettext.h"
#include "platform/qtaccess/accessibleviews.h"
#include "platform/text/encoding.h"

namespace tavrel {

std::string DirectoryNameWithoutSeparator(std::string_view text, PathRule rule) {
    if (!EndsWithSeparator(text, rule)) return std::string(text);
    // "/" names the root of the whole file system: without it nothing would be left to show.
    if (rule == PathRule::Posix && text.size() == 1) return std::string(text);
    return std::string(text.substr(0, text.size() - 1));
}

// What one walk carries: the property values of its start (changes act at the next refresh), the
// node generation it adds under, the walk's rule with its path and the folders walked, and the
// read-ahead that fetches the folders before the walk comes to them.
struct TTreeViewDirectory::Walk {
    unsigned long long clearCount = 0;
    std::int32_t imageIndex = 0;
    std::int32_t selectedIndex = 0;
    bool interrupt = false;
    QPointer<TTreeViewDirectory> tree;
    std::unique_ptr<WalkAhead> ahead;
    std::optional<WalkRule> rule;
};

TTreeViewDirectory::TTreeViewDirectory(QWidget* owner) : TTreeView(WithAccessibleViews(owner)) {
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
    walk.ahead = std::make_unique<WalkAhead>(root);
    walk.ahead->SetWaker(WakeMessageLoop);
    return walk;
}

bool TTreeViewDirectory::Overtaken(const Walk& walk) {
    // A newer refresh (or anyone) cleared the nodes, or the tree itself was destroyed: the parents
    // this walk holds are gone. Once the application is to end, nobody will see the rest. Asked
    // through the walk's own pointer, never through a tree that may be gone.
    return !walk.tree || walk.tree->Items()->ClearCount() != walk.clearCount || Terminated();
}

bool TTreeViewDirectory::StartRule(Walk& walk) {
    std::vector<FolderId> rootAndAbove;
    if (walk.interrupt) {
        // The storage may be slow or hang: the events go on meanwhile.
        while (!walk.ahead->TryRootAndAbove(rootAndAbove)) {
            WaitForMessages();
            if (Overtaken(walk)) return false;
        }
    } else {
        rootAndAbove = walk.ahead->RootAndAbove();
    }
    walk.rule.emplace(std::move(rootAndAbove));
    return true;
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
    if (StartRule(walk)) EnumFolders(walk, root, std::nullopt, parent);
}

void TTreeViewDirectory::_setEnumFolders(const std::string& path, TTreeNode* parent) {
    Walk walk = StartWalk(path);
    if (StartRule(walk)) EnumFolders(walk, path, std::nullopt, parent);
}

bool TTreeViewDirectory::EnumFolders(Walk& walk, const std::string& path, const std::optional<FolderId>& id,
                                     TTreeNode* parent) {
    // The folder's own entries are read completely before its sub-folders are entered. They were
    // most likely fetched ahead; while they are not there, the events go on.
    std::vector<SubFolder> folders;
    if (walk.interrupt) {
        while (!walk.ahead->TryTake(path, id, walk.rule->Path(), folders, WalkAhead::kPatience)) {
            WaitForMessages();
            if (Overtaken(walk)) return false;
        }
    } else {
        folders = walk.ahead->Take(path, id, walk.rule->Path());
    }

    for (const SubFolder& folder : folders) {
        TTreeNode* node = Items()->AddChild(parent, folder.name, walk.imageIndex, walk.selectedIndex);
        switch (walk.rule->Decide(folder)) {
            case WalkRule::Step::FillLater: node->SetHasChildren(walk.rule->HeldFolders(folder)); break;
            case WalkRule::Step::Leaf: break;
            case WalkRule::Step::Enter:
                walk.rule->Entered(folder);
                // A walk that stops was overtaken: its nodes may be gone already, so none is read.
                if (!EnumFolders(walk, JoinFolderPath(path, folder.name), folder.id, node)) return false;
                walk.rule->Left(folder, node->Count() > 0);
                break;
        }
        if (walk.interrupt) {
            ProcessMessages();
            if (Overtaken(walk)) return false;
        }
    }
    return true;
}

void TTreeViewDirectory::Expanding(TTreeNode* node) {
    // Opened again while its folders are still awaited here: the opening under way fills it.
    const std::pair<const TTreeNode*, unsigned long long> opening(node, Items()->ClearCount());
    if (std::find(FOpening.begin(), FOpening.end(), opening) != FOpening.end()) return;
    // The node's folder and those it hangs under, as the walk that left it saw them: the rule's
    // path from the root down to the node.
    std::vector<std::string> line;
    for (const TTreeNode* n = node; n; n = n->GetParent()) line.push_back(n->Text());
    if (FFilledUnderTopNode && !line.empty()) line.pop_back();
    std::reverse(line.begin(), line.end());

    // The storage may be slow or hang (a share whose server went away): the folders are read by
    // the pool, and the window's events go on while they are not there.
    auto call = std::make_unique<FoldersCall>(
        [root = FFilledRoot, line = std::move(line)] { return ReadOpenedFolder(root, line); });
    call->SetWaker(WakeMessageLoop);
    if (!FInterrupt) {
        AddOpened(node, call->Take());
        return;
    }
    std::vector<OpenedFolder> folders;
    if (call->TryTake(folders, FoldersCall::kPatience)) {
        AddOpened(node, folders);
        return;
    }
    if (const unsigned long long input = InputSerial()) {
        // Opened by the user's input, in the middle of the view's own handling of it: the
        // folders are awaited once the view is through with it (InputHandled).
        node->SetChildrenComing(true);
        FComing.push_back(Coming{node, opening.second, input, std::move(call)});
        return;
    }
    const QPointer<TTreeViewDirectory> tree(this);
    FOpening.push_back(opening);
    bool taken = false;
    while (!taken) {
        WaitForMessages();
        // A refresh meanwhile deleted the node (or the tree is gone, or the program ends):
        // nothing is left to fill.
        if (!tree || tree->Items()->ClearCount() != opening.second || Terminated()) break;
        taken = call->TryTake(folders);
    }
    if (!tree) return;
    FOpening.erase(std::find(FOpening.begin(), FOpening.end(), opening));
    if (taken) AddOpened(node, folders);
}

void TTreeViewDirectory::AddOpened(TTreeNode* node, const std::vector<OpenedFolder>& folders) {
    for (const OpenedFolder& folder : folders) {
        TTreeNode* child = Items()->AddChild(node, folder.name, FIndexImage, FIndexSelected);
        child->SetHasChildren(folder.hasChildren);
    }
}

void TTreeViewDirectory::AddComing() {
    for (auto coming = FComing.begin(); coming != FComing.end();) {
        // A refresh deleted the node: its folders are of no use.
        if (coming->clearCount != Items()->ClearCount()) {
            coming = FComing.erase(coming);
            continue;
        }
        std::vector<OpenedFolder> folders;
        if (!coming->call->TryTake(folders)) {
            ++coming;
            continue;
        }
        TTreeNode* node = coming->node;
        coming = FComing.erase(coming);
        node->SetChildrenComing(false);
        AddOpened(node, folders);
        if (folders.empty()) {
            // Nothing came: the node loses its button, as when it is opened and found empty.
            node->SetHasChildren(false);
            scheduleDelayedItemsLayout();
        }
    }
}

void TTreeViewDirectory::InputHandled(unsigned long long serial) {
    const QPointer<TTreeViewDirectory> tree(this);
    const auto waiting = [&] {
        return std::any_of(FComing.begin(), FComing.end(), [&](const Coming& c) { return c.input == serial; });
    };
    for (;;) {
        AddComing();
        // Once the program is to end, nobody will see the nodes.
        if (!waiting() || Terminated()) return;
        WaitForMessages();
        if (!tree) return;
    }
}

}  // namespace tavrel
