// The folder tree: every folder below one root folder, one node per folder captioned with the
// folder's own name, refilled as a whole on request.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foldertree/walk/folderwalk.h"
#include "platform/os/foldersearch.h"
#include "platform/os/readahead.h"
#include "platform/qt/treeview.h"
#include "platform/text/text.h"

namespace tavrel {

// The root as it is stored: without one trailing separator. Under the Windows rule that is one
// single-byte "\" (never the second byte of a double-byte character); under the Posix rule one
// "/", except that the root folder "/" itself stays.
std::string DirectoryNameWithoutSeparator(std::string_view text, PathRule rule = kNativePathRule);

class TTreeViewDirectory : public TTreeView {
    Q_OBJECT
    // For the form designer and the stored layout. The writers carry the names a generated form
    // calls ("set" and the property's name); the root's text is UTF-8 there.
    Q_PROPERTY(QString _DirectoryName READ DirectoryNameText WRITE set_DirectoryName)
    Q_PROPERTY(int _IndexImage READ _GetIndexImage WRITE set_IndexImage)
    Q_PROPERTY(int _IndexSelected READ _GetIndexSelected WRITE set_IndexSelected)
    Q_PROPERTY(bool _Update READ _GetUpdate WRITE set_Update)
    Q_PROPERTY(bool _Interrupt READ _GetInterrupt WRITE set_Interrupt)
    Q_PROPERTY(bool _ParentNode READ _GetParentNode WRITE set_ParentNode)

public:
    explicit TTreeViewDirectory(QWidget* owner = nullptr);
    ~TTreeViewDirectory() override;

    // The setters store the value and do nothing else: the tree changes at the next refresh.
    std::string _GetDirectoryName() const { return FDirectoryName; }
    void _SetDirectoryName(const std::string& text);
    std::int32_t _GetIndexImage() const { return FIndexImage; }
    void _SetIndexImage(std::int32_t value);
    std::int32_t _GetIndexSelected() const { return FIndexSelected; }
    void _SetIndexSelected(std::int32_t value);
    bool _GetUpdate() const { return FUpdate; }
    void _SetUpdate(bool value);
    bool _GetInterrupt() const { return FInterrupt; }
    void _SetInterrupt(bool value);
    bool _GetParentNode() const { return FParentNode; }
    void _SetParentNode(bool value);

    // Throws the nodes away and reads every folder below the root again, to full depth. A blank
    // root leaves the tree as it is. A refresh started while one runs (through the events that
    // _Interrupt lets in) replaces it: the older walk stops at once. A folder reached again
    // through another link is walked only the first time; its other nodes get their children
    // when they are expanded, one level at a time.
    void _refreshDirectoryView();
    // Adds a node under `parent` (top-level for nullptr) for each sub-folder of `path`, and fills
    // each the same way. Stops when the nodes are cleared meanwhile.
    void _setEnumFolders(const std::string& path, TTreeNode* parent);

    QString DirectoryNameText() const;
    void set_DirectoryName(const QString& text);
    void set_IndexImage(int value) { _SetIndexImage(value); }
    void set_IndexSelected(int value) { _SetIndexSelected(value); }
    void set_Update(bool value) { _SetUpdate(value); }
    void set_Interrupt(bool value) { _SetInterrupt(value); }
    void set_ParentNode(bool value) { _SetParentNode(value); }

protected:
    // Fills a node the walk left for later: its sub-folders, each again with an expand button
    // when it holds folders, a folder on its own path never entered. They are read by the pool;
    // with _Interrupt the events go on while they are not there, and a refresh meanwhile leaves
    // the node (gone by then) unfilled.
    void Expanding(TTreeNode* node) override;
    // Waits, handling events, for the folders of the nodes the input `serial` opened.
    void InputHandled(unsigned long long serial) override;

private:
    struct Walk;
    // A walk starting at `root` with the properties as they stand now; its rule once the root's
    // identities are there (false when the walk was overtaken meanwhile).
    Walk StartWalk(const std::string& root);
    bool StartRule(Walk& walk);
    // False when the walk must stop: the nodes were cleared or the tree is gone.
    bool EnumFolders(Walk& walk, const std::string& path, const std::optional<FolderId>& id, TTreeNode* parent);
    static bool Overtaken(const Walk& walk);
    using FoldersCall = PooledCall<std::vector<OpenedFolder>>;
    void AddOpened(TTreeNode* node, const std::vector<OpenedFolder>& folders);
    // Adds the folders that have come of the nodes being opened by input; forgets those whose
    // node a refresh deleted.
    void AddComing();

    std::string FDirectoryName;
    // The root of the last refresh and whether its folders hang under a top node: what a node's
    // path is built from when it is filled later.
    std::string FFilledRoot;
    bool FFilledUnderTopNode = false;
    // Nodes being opened whose folders are still awaited, with the node generation they are of:
    // those a caller waits for inside Expanding, and those opened by input, which wait for it to
    // be handled.
    std::vector<std::pair<const TTreeNode*, unsigned long long>> FOpening;
    struct Coming {
        TTreeNode* node;
        unsigned long long clearCount;
        unsigned long long input;
        std::unique_ptr<FoldersCall> call;
    };
    std::vector<Coming> FComing;
    std::int32_t FIndexImage = 0;
    std::int32_t FIndexSelected = 0;
    bool FUpdate = false;
    bool FInterrupt = false;
    bool FParentNode = false;
};

}  // namespace tavrel
