// The one window: folder tree, file table, toolbar, menus, path box and status line.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filelist/listviewex.h"
#include "foldertree/treeviewdirectory.h"
#include "mainwindow/runhandler.h"
#include "platform/qt/imagelist.h"
#include "mainwindow/ui_tavrelfrm.h"

namespace tavrel {

struct FetchedFile;

// The platform's string list, as far as the window uses it.
using TStringList = std::vector<std::string>;

// The key codes the path box's key handler tells apart.
inline constexpr unsigned short VK_RETURN_KEY = 13;

// The controls come from the stored layout (tavrelfrm.ui) as members of the form class, under
// their own names: LeftView, RightView, txtDirectory, mnuPlay, cmdPlay ...
class TfrmMain : public QMainWindow, public Ui::TfrmMain {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* owner = nullptr);
    ~TfrmMain() override;

    // The separators of the toolbar and the play menu, which the layout leaves unnamed.
    QAction* cmdSeparator;
    QAction* mnuLine;
    // The tool buttons' actions. Each is its menu item's own action (cmdPlay is mnuPlay), so a
    // command has one action wherever it is offered; the button itself goes by the name given here
    // and shows the action's hint and its picture from imgToolBar.
    QAction* cmdPlayOnce = nullptr;
    QAction* cmdClearList = nullptr;
    QAction* cmdAddList = nullptr;
    QAction* cmdPrev = nullptr;
    QAction* cmdPlay = nullptr;
    QAction* cmdPause = nullptr;
    QAction* cmdStop = nullptr;
    QAction* cmdNext = nullptr;
    // The tool buttons' pictures: the i-th button of the toolbar (the separator left out) shows
    // picture i.
    TImageList imgToolBar;
    TImageList imgLeftView;

    // 1 while the tree is refilled: tree changes then list nothing.
    std::int32_t TreeRefreshing = 0;
    // Full paths of the listed files; a row's item data is its index here. None before the
    // first listing.
    std::unique_ptr<TStringList> FilePathList;

    // Handlers, bound to the controls by the constructor.
    void mnuFileExitClick(QObject* Sender);
    void mnPlayOnceClick(QObject* Sender);
    void mnuClearListClick(QObject* Sender);
    void mnuAddListClick(QObject* Sender);
    void RightViewDblClick(QObject* Sender);
    void mnuPlayClick(QObject* Sender);
    void mnuPauseClick(QObject* Sender);
    void mnuStopClick(QObject* Sender);
    void mnuNextClick(QObject* Sender);
    void mnuPrevClick(QObject* Sender);
    void mnuVersionClick(QObject* Sender);
    void cmdFindDirectoryClick(QObject* Sender);
    void cmdRefreshClick(QObject* Sender);
    void txtDirectoryKeyDown(QObject* Sender, unsigned short& Key, Qt::KeyboardModifiers Shift);
    void LeftViewChange(QObject* Sender, TTreeNode* Node);
    void FormClose(QObject* Sender, bool& Action);

    // The status text: one line across the status bar.
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // The path box's text in the file-name encoding, and back. The bytes put in come back out
    // unchanged while the box is not edited, also where they are no valid text.
    std::string DirectoryText() const;
    void SetDirectoryText(const std::string& text);

    // The window's font, which its controls take.
    static QFont WindowFont();
    // One of the program's pictures from the resources ("play", "folder", "tavrel"...).
    static QIcon Picture(const char* name);

    void ShowFileList(const std::string& folder);
    bool AddFileRow(std::intptr_t rowIndex, const std::string& path);
    // The same with the file's bytes fetched ahead (nullptr: read the file now).
    bool AddFileRow(std::intptr_t rowIndex, const std::string& path, const FetchedFile* fetched);
    void RefreshFolderTree();
    // The same from a root already read from the box.
    void RefreshFolderTree(const std::string& root);

    // No menu of toolbars: the window has none to offer.
    QMenu* createPopupMenu() override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadWindowSettings();
    void LoadColumnSettings();
    void BindHandlers();
    // Every command: its action, the tool button that offers it too (if any), its handler.
    struct Command;
    static const std::vector<Command>& Commands();
    // The tool buttons in the toolbar's order, the separator left out.
    QList<QAction*> ToolButtons() const;
    // The tool-button and folder pictures in the palette's colours.
    void ApplyPictures();
    // Names for screen readers.
    void NameControls();
    // The saved outer size, applied once the window's frame is known.
    void ApplyOuterSize();
    // The saved outer size as far as the window can take it, with a frame of `extra`.
    QSize TargetOuterSize(QSize extra) const;
    void SettleOuterSize();

    // The bytes last put into the path box and the text they showed as.
    std::string directoryBytes_;
    QString directoryShown_;
    QSize outerSize_;
    // The client size last asked for, and whether the frame was known then.
    QSize requestedSize_;
    bool frameKnown_ = false;
    // True from the start until the saved size has reached the screen.
    bool outerSizePending_ = true;
    // The place the settings file gave, as read.
    QPoint placeRead_;
    // Whether the path box has had the focus yet.
    bool pathBoxFocused_ = false;
    // Listings running now, one inside the other (each started by a choice made during the one
    // around it), and the folder chosen for the innermost one to list in its own place.
    int listingDepth_ = 0;
    std::optional<std::string> replacingFolder_;
    // While the refresh command waits to know whether a folder exists: the folder of the newest
    // request, the one whose answer is used.
    std::optional<std::string> checkedFolder_;
    // Clicks on "..." so far: one whose check of the root is overtaken by a newer click opens
    // no picker.
    unsigned long long pickRequests_ = 0;
};

// How deep listings nest before a newer choice replaces the innermost instead of starting inside
// it: each choice made during a listing would otherwise add a level to the stack, and a held arrow
// key over big folders makes thousands.
inline constexpr int kNestedListingsMax = 4;

// The screen (its available area) for a window with these outer bounds: the one where its title
// bar can be reached, else the one nearest to it (not reachable). None when there are no screens.
struct ScreenChoice {
    QRect area;
    bool reachable;
};
ScreenChoice ScreenForTitleBar(const QRect& outer, const QList<QRect>& screens);
// The place that puts as much of the window on the screen as fits, its top left corner first.
QPoint FitOnScreen(const QRect& outer, const QRect& screen);

// True while a folder listing loop runs; a listing that ends clears it, which also stops an outer
// listing after its current file.
extern bool ListingActive;

}  // namespace tavrel
