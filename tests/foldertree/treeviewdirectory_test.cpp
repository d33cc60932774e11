// The folder tree on real folders: the root's separator rule, the refill, links, unreadable folders,
// the update lock, event processing during the walk, and refreshes that overlap.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foldertree/treeviewdirectory.h"
#include "platform/os/foldersearch.h"
#include "platform/os/readahead.h"
#include "platform/qt/application.h"
#include "tests/support/meetinglinks.h"
#include "tests/support/modelchecker.h"
#include "tests/support/nameorder.h"
#include "tests/support/readahead.h"
#include "tests/support/tempfolder.h"

namespace tavrel {
namespace {

using testing::Bytes;
using testing::FileNameLess;
using testing::FsPath;
using testing::ModelChecker;
using testing::TempFolder;
namespace fs = std::filesystem;

const std::string kSep(1, testing::kSeparator);

// A name with Japanese characters, in the platform's bytes: UTF-8 on Linux; on Windows code page
// 932, where the second byte of "ソ" is the separator's.
#ifdef _WIN32
const std::string kMusic = "\x89\xb9\x8a\x79";                            // 音楽
const std::string kAlbum = "\x83\x5c\x83\x93\x83\x4f";                    // ソング
#else
const std::string kMusic = "音楽";
const std::string kAlbum = "ソング";
#endif

// "name(child,child),name": the tree as it stands.
std::string Dump(const TTreeNode* node) {
    std::string text = node->Text();
    if (node->Count() == 0) return text;
    text += '(';
    for (int i = 0; i < node->Count(); ++i) text += (i ? "," : "") + Dump(node->Item(i));
    return text + ')';
}

std::string Dump(const TTreeView& tree) {
    std::string text;
    for (int i = 0; i < tree.Items()->TopCount(); ++i) text += (i ? "," : "") + Dump(tree.Items()->TopItem(i));
    return text;
}

// The same form, read straight from the file system, siblings in the folder search's name order:
// every folder, nothing else. For hierarchies without links.
std::string Expected(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return FileNameLess(Bytes(a.filename()), Bytes(b.filename()));
    });
    std::string text;
    for (const fs::path& path : folders) {
        std::string item = Bytes(path.filename());
        const std::string children = Expected(path);
        if (!children.empty()) item += "(" + children + ")";
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}
std::string Expected(const std::string& folder) { return Expected(FsPath(folder)); }

#ifndef _WIN32  // only the link tests, which Windows does not run, fill nodes this way
// Fills a node that fills on expansion, as the view asks the model when it expands it; FillAll
// does so down to full depth.
void FillOne(TTreeView& tree, TTreeNode* node) {
    const QModelIndex index = tree.Items()->IndexOf(node);
    if (tree.Items()->canFetchMore(index)) tree.Items()->fetchMore(index);
}
void FillAll(TTreeView& tree, TTreeNode* node) {
    FillOne(tree, node);
    for (int i = 0; i < node->Count(); ++i) FillAll(tree, node->Item(i));
}
void FillAll(TTreeView& tree) {
    for (int i = 0; i < tree.Items()->TopCount(); ++i) FillAll(tree, tree.Items()->TopItem(i));
}
#endif

void ForEachNode(const TTreeNode* node, const std::function<void(const TTreeNode*)>& visit) {
    visit(node);
    for (int i = 0; i < node->Count(); ++i) ForEachNode(node->Item(i), visit);
}

void ForEachNode(const TTreeView& tree, const std::function<void(const TTreeNode*)>& visit) {
    for (int i = 0; i < tree.Items()->TopCount(); ++i) ForEachNode(tree.Items()->TopItem(i), visit);
}

// Runs `onRun` once in every pass of event processing while started: it posts itself again each
// time it runs, and a pass delivers only events posted before it began.
class EventProbe {
public:
    explicit EventProbe(std::function<void(int)> onRun) : onRun_(std::move(onRun)) {}
    ~EventProbe() { active_ = false; }
    void Start() {
        active_ = true;
        Post();
    }
    void Stop() { active_ = false; }
    int runs = 0;

private:
    void Post() {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                if (!active_) return;
                ++runs;
                onRun_(runs);
                if (active_) Post();
            },
            Qt::QueuedConnection);
    }
    std::function<void(int)> onRun_;
    bool active_ = false;
    QObject context_;
};

// A small hierarchy with the cases the walk must tell apart.
void MakeMusic(const TempFolder& temp) {
    temp.Folder("Beta/b1/deep");
    temp.Folder("Beta/b2");
    temp.Folder("Alpha");
    temp.Folder(".hidden/inside");
    temp.Folder(kMusic + "/" + kAlbum);
    temp.Folder("folder.mp3");  // a folder named like a file is a folder
    temp.File("song.mp3");
    temp.File("Beta/track.mp3");
    temp.File("Beta/b1/notes.txt");
    temp.File("Alpha/.hidden-file");
}

TEST(DirectoryName, OneTrailingSeparatorIsRemovedByEachRule) {
    struct Case {
        PathRule rule;
        std::string given, stored;
    };
    const Case cases[] = {
        {PathRule::Windows, "C:\\", "C:"},
        {PathRule::Windows, "C:\\Music", "C:\\Music"},
        {PathRule::Windows, "C:\\Music\\", "C:\\Music"},
        {PathRule::Windows, "C:\\Music\\\\", "C:\\Music\\"},  // only one goes
        {PathRule::Windows, "C:\\\x83\x5C", "C:\\\x83\x5C"},  // ソ: its second byte is no separator
        {PathRule::Windows, "C:\\\x83\x5C\\", "C:\\\x83\x5C"},
        {PathRule::Windows, "C:/Music/", "C:/Music/"},
        {PathRule::Windows, "\\", ""},
        {PathRule::Windows, "", ""},
        {PathRule::Posix, "/", "/"},  // the root stays the root
        {PathRule::Posix, "//", "/"},
        {PathRule::Posix, "/home/music/", "/home/music"},
        {PathRule::Posix, "/home/music//", "/home/music/"},
        {PathRule::Posix, "/home/\x83\x5C", "/home/\x83\x5C"},
        {PathRule::Posix, "/home/music\\", "/home/music\\"},
        {PathRule::Posix, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectoryNameWithoutSeparator(c.given, c.rule), c.stored) << c.given;
}

TEST(TreeViewDirectory, StartsEmptyAndItsSettersOnlyStore) {
    TempFolder temp;
    MakeMusic(temp);
    TTreeViewDirectory tree;
    EXPECT_EQ(tree._GetDirectoryName(), "");
    EXPECT_EQ(tree._GetIndexImage(), 0);
    EXPECT_EQ(tree._GetIndexSelected(), 0);
    EXPECT_FALSE(tree._GetUpdate());
    EXPECT_FALSE(tree._GetInterrupt());
    EXPECT_FALSE(tree._GetParentNode());
    EXPECT_EQ(tree.Items()->Count(), 0);

    tree._SetDirectoryName(temp.str());
    EXPECT_EQ(tree.Items()->Count(), 0);  // storing the root does not refresh
    tree._refreshDirectoryView();
    const std::string before = Dump(tree);
    ASSERT_FALSE(before.empty());
    QSignalSpy changes(&tree, &TTreeView::Change);

    tree._SetDirectoryName(temp / "Beta" + kSep);
    EXPECT_EQ(tree._GetDirectoryName(), temp / "Beta");
    tree._SetDirectoryName(temp / "Beta");
    EXPECT_EQ(tree._GetDirectoryName(), temp / "Beta");
    tree._SetIndexImage(4);
    tree._SetIndexSelected(5);
    tree._SetUpdate(true);
    tree._SetInterrupt(true);
    tree._SetParentNode(true);
    EXPECT_EQ(tree._GetIndexImage(), 4);
    EXPECT_EQ(tree._GetIndexSelected(), 5);
    EXPECT_TRUE(tree._GetUpdate());
    EXPECT_TRUE(tree._GetInterrupt());
    EXPECT_TRUE(tree._GetParentNode());
    EXPECT_EQ(Dump(tree), before);
    EXPECT_EQ(changes.count(), 0);

    tree._SetDirectoryName("");
    EXPECT_EQ(tree._GetDirectoryName(), "");

    // The designer's and the stored layout's way in: the same setters, in Unicode.
#ifdef _WIN32
    EXPECT_TRUE(tree.setProperty("_DirectoryName", QStringLiteral("D:\\音楽\\")));
    EXPECT_EQ(tree._GetDirectoryName(), "D:\\" + kMusic);
    EXPECT_EQ(tree.property("_DirectoryName").toString(), QStringLiteral("D:\\音楽"));
#else
    EXPECT_TRUE(tree.setProperty("_DirectoryName", QStringLiteral("/srv/音楽/")));
    EXPECT_EQ(tree._GetDirectoryName(), "/srv/音楽");
    EXPECT_EQ(tree.property("_DirectoryName").toString(), QStringLiteral("/srv/音楽"));
#endif
    EXPECT_TRUE(tree.setProperty("_IndexSelected", 1));
    EXPECT_EQ(tree._GetIndexSelected(), 1);
    EXPECT_TRUE(tree.setProperty("_ParentNode", false));
    EXPECT_FALSE(tree._GetParentNode());
    EXPECT_EQ(Dump(tree), before);
}

TEST(TreeViewDirectory, RefreshShowsEveryFolderDepthFirstWithTheImagesOfItsStart) {
    TempFolder temp;
    MakeMusic(temp);
    TTreeViewDirectory tree;
    ModelChecker check(tree.Items());
    tree._SetDirectoryName(temp.str() + kSep);
    tree._SetIndexImage(3);
    tree._SetIndexSelected(4);
    tree._refreshDirectoryView();

    EXPECT_EQ(Dump(tree), Expected(temp.str()));
    EXPECT_EQ(tree.Items()->Count(), 10);
    EXPECT_EQ(tree.Items()->TopCount(), 5);  // Beta, Alpha, .hidden, 音楽, folder.mp3
    ForEachNode(tree, [&](const TTreeNode* node) {
        EXPECT_EQ(node->ImageIndex(), 3) << node->Text();
        EXPECT_EQ(node->SelectedIndex(), 4) << node->Text();
        EXPECT_NE(node->Text().rfind(temp.str(), 0), 0u);  // the folder's own name, never a path
    });

    // A later change shows at the next refresh only.
    tree._SetIndexImage(0);
    tree._SetIndexSelected(1);
    ForEachNode(tree, [](const TTreeNode* node) { EXPECT_EQ(node->ImageIndex(), 3); });
    tree._refreshDirectoryView();
    EXPECT_EQ(Dump(tree), Expected(temp.str()));
    ForEachNode(tree, [](const TTreeNode* node) {
        EXPECT_EQ(node->ImageIndex(), 0);
        EXPECT_EQ(node->SelectedIndex(), 1);
    });
    EXPECT_EQ(check.Failures().toStdString(), "");
}

// The walk on its own: it adds the folders of any path under any node, beside what the tree
// holds, and never enters a folder on the path it starts from.
TEST(TreeViewDirectory, EnumeratingAFolderAddsItsFoldersUnderTheGivenNode) {
    TempFolder temp;
    MakeMusic(temp);
    TTreeViewDirectory tree;
    tree._SetIndexImage(5);
    tree._SetIndexSelected(6);
    TTreeNode* holder = tree.Items()->AddChild(nullptr, "holder");
    tree._setEnumFolders(temp.str(), holder);
    EXPECT_EQ(Dump(tree), "holder(" + Expected(temp.str()) + ")");
    ForEachNode(holder, [&](const TTreeNode* node) {
        if (node == holder) return;
        EXPECT_EQ(node->ImageIndex(), 5) << node->Text();
        EXPECT_EQ(node->SelectedIndex(), 6) << node->Text();
    });

    const std::string holderDump = Dump(holder);
#ifdef _WIN32
    fs::create_directory(temp.path() / "Beta/b2/back");  // Wine makes no links to folders
#else
    fs::create_directory_symlink(temp.path() / "Beta", temp.path() / "Beta/b2/back");
#endif
    tree._setEnumFolders(temp.str() + kSep + "Beta", nullptr);
    EXPECT_EQ(Dump(tree), holderDump + ",b1(deep),b2(back)");
    EXPECT_EQ(tree.Items()->TopCount(), 3);
}

TEST(TreeViewDirectory, ParentNodeHoldsTheRootCaptionAndTheFolders) {
    TempFolder temp;
    MakeMusic(temp);
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str() + kSep);
    tree._SetParentNode(true);
    tree._SetIndexImage(2);
    tree._SetIndexSelected(2);
    tree._refreshDirectoryView();
    ASSERT_EQ(tree.Items()->TopCount(), 1);
    TTreeNode* top = tree.Items()->TopItem(0);
    EXPECT_EQ(top->Text(), temp.str());
    EXPECT_EQ(top->ImageIndex(), 0);
    EXPECT_EQ(top->SelectedIndex(), 0);
    EXPECT_EQ(Dump(tree), temp.str() + "(" + Expected(temp.str()) + ")");

    // A root without sub-folders: only the top node, or nothing without it.
    const std::string empty = temp.Folder("Alpha");
    tree._SetDirectoryName(empty);
    tree._refreshDirectoryView();
    EXPECT_EQ(Dump(tree), empty);
    tree._SetParentNode(false);
    tree._refreshDirectoryView();
    EXPECT_EQ(tree.Items()->Count(), 0);
}

TEST(TreeViewDirectory, BlankRootKeepsTheTreeAndMissingRootEmptiesIt) {
    TempFolder temp;
    MakeMusic(temp);
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    tree._refreshDirectoryView();
    const std::string before = Dump(tree);

    for (const std::string& blank : std::vector<std::string>{"", " ", " \t\r\n", std::string("\x01 \x20", 3)}) {
        tree._SetDirectoryName(blank);
        tree._refreshDirectoryView();
        EXPECT_EQ(Dump(tree), before);
    }

    tree._SetDirectoryName(temp / "missing");
    tree._refreshDirectoryView();
    EXPECT_EQ(tree.Items()->Count(), 0);
    tree._SetParentNode(true);
    tree._refreshDirectoryView();
    EXPECT_EQ(Dump(tree), temp / "missing");

    // A file given as the root is no folder to search either.
    tree._SetParentNode(false);
    tree._SetDirectoryName(temp / "song.mp3");
    tree._refreshDirectoryView();
    EXPECT_EQ(tree.Items()->Count(), 0);
}

// Links to folders are symbolic links here; on Windows they are reparse points, which Wine, where
// the Windows build runs its tests, does not make.
#ifndef _WIN32
// The tree as Dump writes it, siblings sorted by name: the same for every order the folder search
// may return.
std::string SortedDump(const TTreeNode* node) {
    std::vector<std::string> children;
    for (int i = 0; i < node->Count(); ++i) children.push_back(SortedDump(node->Item(i)));
    std::sort(children.begin(), children.end());
    std::string text = node->Text();
    if (children.empty()) return text;
    text += '(';
    for (std::size_t i = 0; i < children.size(); ++i) text += (i ? "," : "") + children[i];
    return text + ')';
}

std::string SortedDump(const TTreeView& tree) {
    std::vector<std::string> tops;
    for (int i = 0; i < tree.Items()->TopCount(); ++i) tops.push_back(SortedDump(tree.Items()->TopItem(i)));
    std::sort(tops.begin(), tops.end());
    std::string text;
    for (std::size_t i = 0; i < tops.size(); ++i) text += (i ? "," : "") + tops[i];
    return text;
}

TEST(TreeViewDirectory, LinksToFoldersAreFollowedButNeverBackIntoThePathOrAboveTheRoot) {
    TempFolder temp;
    temp.Folder("real/inner");
    temp.Folder("loop/sub");
    temp.Folder("x");
    temp.Folder("y");
    temp.File("song.mp3");
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");             // followed
    fs::create_directory_symlink(temp.path() / "loop", temp.path() / "loop/sub/back");   // on the path
    fs::create_directory_symlink("..", temp.path() / "loop/up");                         // the root
    fs::create_directory_symlink(temp.path().parent_path(), temp.path() / "loop/above");  // above the root
    fs::create_directory_symlink("/", temp.path() / "loop/slash");
    fs::create_directory_symlink(temp.path() / "y", temp.path() / "x/toy");               // each other
    fs::create_directory_symlink(temp.path() / "x", temp.path() / "y/tox");
    fs::create_symlink(temp.path() / "song.mp3", temp.path() / "filelink");
    fs::create_symlink(temp.path() / "nowhere", temp.path() / "dangling");

    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    tree._refreshDirectoryView();
    // A folder reached a second time (real through link, y through x/toy) is not walked again;
    // opened, it shows the same folders.
    EXPECT_EQ(Dump(tree), "link(inner),loop(above,slash,sub(back),up),real,x(toy(tox)),y");
    FillAll(tree);
    EXPECT_EQ(SortedDump(tree), "link(inner),loop(above,slash,sub(back),up),real(inner),x(toy(tox)),y(tox(toy))");

    // A root that is itself a link: its target's folders, and the folders above the target count
    // as above the root.
    fs::create_directory_symlink(temp.path().parent_path(), temp.path() / "real/inner/top");
    tree._SetDirectoryName((temp.path() / "link").string());
    tree._refreshDirectoryView();
    EXPECT_EQ(SortedDump(tree), "inner(top)");
}

// Folders whose links branch and meet again: each folder is walked once, whichever way leads to
// it; every other node that leads to it shows an expand button and fills when opened, one level
// at a time, so the tree stays as large as the disk and every folder stays reachable.
TEST(TreeViewDirectory, LinksThatMeetAgainWalkEachFolderOnce) {
    TempFolder temp;
    const int folders = testing::MakeMeetingLinks(temp.path(), 17);
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    tree._SetInterrupt(true);
    tree._refreshDirectoryView();
    // d0's chain through the a links holds every folder once; each b, and every top-level folder
    // after d0, is left to fill when opened.
    EXPECT_EQ(tree.Items()->Count(), folders + 2 * (folders - 1));
    TTreeNode* d0 = tree.Items()->TopItem(0);
    ASSERT_EQ(d0->Text(), "d0");
    TTreeNode* b = d0->Item(1);
    ASSERT_EQ(b->Text(), "b");
    EXPECT_EQ(b->Count(), 0);
    const QModelIndex bIndex = tree.Items()->IndexOf(b);
    EXPECT_TRUE(tree.Items()->hasChildren(bIndex));  // an expand button without children yet
    // The last folder holds none, wherever it shows.
    const auto top = [&](const std::string& caption) {
        for (int i = 0; i < tree.Items()->TopCount(); ++i)
            if (tree.Items()->TopItem(i)->Text() == caption) return tree.Items()->TopItem(i);
        ADD_FAILURE() << "no top-level " << caption;
        return d0;
    };
    TTreeNode* last = top("d" + std::to_string(folders - 1));
    EXPECT_FALSE(tree.Items()->hasChildren(tree.Items()->IndexOf(last)));
    TTreeNode* deepest = d0;
    while (deepest->Count() > 0) deepest = deepest->Item(0);
    EXPECT_FALSE(tree.Items()->hasChildren(tree.Items()->IndexOf(deepest)));

    // Opened by the keyboard and by a click on its button, as a user does.
    tree.resize(300, 800);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.expand(tree.Items()->IndexOf(d0));
    tree.SetSelected(b);
    QTest::keyClick(&tree, Qt::Key_Right);
    ASSERT_EQ(Dump(b), "b(a,b)");
    EXPECT_TRUE(tree.isExpanded(bIndex));
    TTreeNode* bb = b->Item(1);
    EXPECT_EQ(bb->Count(), 0);
    const QModelIndex bbIndex = tree.Items()->IndexOf(bb);
    tree.scrollTo(bbIndex);
    const QRect label = tree.visualRect(bbIndex);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(label.left() - tree.indentation() / 2, label.center().y()));
    EXPECT_EQ(Dump(bb), "b(a,b)");
    EXPECT_TRUE(tree.isExpanded(bbIndex));

    // Every folder stays reachable through nodes that fill when opened: d0/b is d1, its b is d2,
    // and so on down to the last folder, which holds none.
    int steps = 0;
    for (TTreeNode* node = b;; node = node->Item(1), ++steps) {
        FillOne(tree, node);
        if (node->Count() == 0) break;
        ASSERT_EQ(node->Count(), 2);
        ASSERT_EQ(node->Item(0)->Text() + node->Item(1)->Text(), "ab");
    }
    EXPECT_EQ(steps, folders - 2);
    // A top-level folder met before opens the same way.
    TTreeNode* d5 = top("d5");
    FillOne(tree, d5);
    EXPECT_EQ(Dump(d5), "d5(a,b)");
}

// Windows locks a folder with its access control list, which Wine does not enforce.
// Read ahead or each folder read when the walk comes to it, with events or without: the same
// nodes in the same order, the same nodes left to fill later, over links that loop, branch and
// meet again, and folders that cannot be read.
TEST(TreeViewDirectory, ReadAheadAddsTheNodesOfAWalkThatReadsEachFolderInTurn) {
    TempFolder temp;
    MakeMusic(temp);
    temp.Folder("links/real/inner");
    temp.Folder("links/loop/sub");
    fs::create_directory_symlink(temp.path() / "links/real", temp.path() / "links/link");
    fs::create_directory_symlink(temp.path() / "links/loop", temp.path() / "links/loop/sub/back");
    fs::create_directory_symlink("..", temp.path() / "links/loop/up");
    fs::create_symlink(temp.path() / "nowhere", temp.path() / "links/dangling");
    fs::create_directories(temp.path() / "meet");
    testing::MakeMeetingLinks(temp.path() / "meet", 7);
    temp.Folder("locked/hidden");
    fs::permissions(temp.path() / "locked", fs::perms::none);
    for (int i = 0; i < 40; ++i) temp.Folder("wide/w" + std::to_string(i) + "/deep");

    std::string walkedInTurn[2], filledInTurn[2];
    for (const bool interrupt : {false, true}) {
        const testing::ReadAheadChoice inTurn(false);
        TTreeViewDirectory tree;
        tree._SetDirectoryName(temp.str());
        tree._SetInterrupt(interrupt);
        tree._refreshDirectoryView();
        walkedInTurn[interrupt] = Dump(tree);
        FillAll(tree);
        filledInTurn[interrupt] = Dump(tree);
    }
    EXPECT_EQ(walkedInTurn[1], walkedInTurn[0]);
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "with events" : "without events");
        const testing::ReadAheadChoice readAhead(true);
        TTreeViewDirectory tree;
        tree._SetDirectoryName(temp.str());
        tree._SetInterrupt(interrupt);
        tree._refreshDirectoryView();
        EXPECT_EQ(Dump(tree), walkedInTurn[interrupt]);
        FillAll(tree);
        EXPECT_EQ(Dump(tree), filledInTurn[interrupt]);
        // The walk's read-ahead ended with it.
        EXPECT_EQ(ReadAheadPool::Shared().Sources(), 0u);
    }
}

TEST(TreeViewDirectory, UnreadableFolderGetsANodeWithoutChildren) {
    TempFolder temp;
    temp.Folder("locked/hidden-inside");
    temp.Folder("open/inside");
    fs::permissions(temp.path() / "locked", fs::perms::none);
    // ctest runs the superuser's tests without the rights that pass over permissions.
    std::error_code ec;
    if (fs::directory_iterator(temp.path() / "locked", ec); !ec)
        FAIL() << "permissions do not bind this process: as root, run it through ctest";
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    tree._refreshDirectoryView();
    EXPECT_EQ(tree.Items()->Count(), 3);
    std::string locked;
    ForEachNode(tree, [&](const TTreeNode* node) {
        if (node->Text() == "locked") locked = Dump(node);
    });
    EXPECT_EQ(locked, "locked");
}
#endif

TEST(TreeViewDirectory, FolderThatCannotBeSearchedAnyMoreGetsANodeWithoutChildren) {
    // Gone between the listing of its parent and its own search: the walk goes on with its siblings.
    // (Read ahead, its search may come before it goes: see the read-ahead tests.)
    const testing::ReadAheadChoice withoutReadAhead(false);
    TempFolder temp;
    for (const char* name : {"one", "two", "three"}) temp.Folder(std::string(name) + "/inside/deeper");
    const std::string order = Expected(temp.str());
    const std::string last = order.substr(order.rfind("),") + 2, order.rfind("(inside") - order.rfind("),") - 2);
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    tree._SetInterrupt(true);
    EventProbe probe([&](int n) {
        if (n == 1) fs::remove_all(temp.path() / last);
    });
    probe.Start();
    tree._refreshDirectoryView();
    probe.Stop();
    EXPECT_EQ(tree.Items()->Count(), 7);
    EXPECT_EQ(Dump(tree.Items()->TopItem(2)), last);
}

// The pre-order node counts at which each folder's subtree is complete, in completion order.
std::vector<int> CompletionCounts(const TTreeView& tree) {
    std::vector<int> counts;
    int added = 0;
    std::function<void(const TTreeNode*)> walk = [&](const TTreeNode* node) {
        ++added;
        for (int i = 0; i < node->Count(); ++i) walk(node->Item(i));
        counts.push_back(added);
    };
    for (int i = 0; i < tree.Items()->TopCount(); ++i) walk(tree.Items()->TopItem(i));
    return counts;
}

TEST(TreeViewDirectory, InterruptProcessesEventsAfterEachFinishedFolder) {
    // Each folder read when the walk comes to it: events run after each folder and at no other
    // time. (Read ahead, they also run while the walk waits for the pool: see below.)
    const testing::ReadAheadChoice withoutReadAhead(false);
    TempFolder temp;
    MakeMusic(temp);
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    std::vector<int> seen;
    EventProbe probe([&](int) { seen.push_back(tree.Items()->Count()); });

    tree._SetInterrupt(true);
    probe.Start();
    tree._refreshDirectoryView();
    probe.Stop();
    EXPECT_EQ(seen, CompletionCounts(tree));
    EXPECT_EQ(seen.size(), 10u);

    // Without it, nothing runs until the refresh has returned.
    seen.clear();
    tree._SetInterrupt(false);
    probe.Start();
    tree._refreshDirectoryView();
    probe.Stop();
    EXPECT_TRUE(seen.empty());
    ProcessMessages();
}

TEST(TreeViewDirectory, UpdateLockIsHeldWhileFillingAndReleasedAsTaken) {
    TempFolder temp;
    MakeMusic(temp);
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    tree._SetInterrupt(true);
    std::vector<bool> redrawing;
    EventProbe probe([&](int) { redrawing.push_back(tree.updatesEnabled()); });

    tree._SetUpdate(true);
    probe.Start();
    tree._refreshDirectoryView();
    probe.Stop();
    ASSERT_FALSE(redrawing.empty());
    EXPECT_EQ(std::count(redrawing.begin(), redrawing.end(), true), 0);
    EXPECT_TRUE(tree.updatesEnabled());

    // Turning _Update off in the middle does not leave the lock behind.
    EventProbe turnOff([&](int run) {
        if (run == 2) tree._SetUpdate(false);
    });
    turnOff.Start();
    tree._refreshDirectoryView();
    turnOff.Stop();
    EXPECT_TRUE(tree.updatesEnabled());

    redrawing.clear();
    tree._SetUpdate(false);
    probe.Start();
    tree._refreshDirectoryView();
    probe.Stop();
    EXPECT_EQ(std::count(redrawing.begin(), redrawing.end(), false), 0);
}

TEST(TreeViewDirectory, NewerRefreshWinsAndTheOlderStopsAtOnce) {
    TempFolder temp;
    for (int i = 0; i < 6; ++i) temp.Folder("first/f" + std::to_string(i) + "/a/b");
    temp.Folder("second/s1/x");
    temp.Folder("second/s2");
    const std::string first = temp / "first";
    const std::string second = temp / "second";

    struct Run {
        std::string secondRoot;
        bool parentNode;
    };
    for (const Run& run : {Run{second, false}, Run{second, true}, Run{first, false}}) {
        TTreeViewDirectory tree;
        ModelChecker check(tree.Items());
        tree._SetUpdate(true);
        tree._SetInterrupt(true);
        tree._SetParentNode(run.parentNode);
        tree._SetDirectoryName(first);
        bool innerDone = false;
        int runsAfterInner = 0;
        EventProbe probe([&](int n) {
            if (innerDone) ++runsAfterInner;
            if (n != 5) return;
            tree._SetDirectoryName(run.secondRoot);
            tree._refreshDirectoryView();
            innerDone = true;
        });
        probe.Start();
        tree._refreshDirectoryView();
        probe.Stop();
        ASSERT_TRUE(innerDone);
        EXPECT_EQ(runsAfterInner, 0);  // the older walk processed no further events
        const std::string expected = Expected(run.secondRoot);
        EXPECT_EQ(Dump(tree), run.parentNode ? run.secondRoot + "(" + expected + ")" : expected);
        EXPECT_TRUE(tree.updatesEnabled());
        ProcessMessages();
        EXPECT_EQ(check.Failures().toStdString(), "");
    }
}

TEST(TreeViewDirectory, ClearingOrDestroyingTheTreeDuringTheWalkEndsIt) {
    TempFolder temp;
    for (int i = 0; i < 5; ++i) temp.Folder("f" + std::to_string(i) + "/a/b");
    {
        TTreeViewDirectory tree;
        tree._SetDirectoryName(temp.str());
        tree._SetInterrupt(true);
        EventProbe probe([&](int n) {
            if (n == 3) tree.Items()->Clear();
        });
        probe.Start();
        tree._refreshDirectoryView();
        probe.Stop();
        EXPECT_EQ(tree.Items()->Count(), 0);
    }
    {
        auto* tree = new TTreeViewDirectory;
        tree->_SetDirectoryName(temp.str());
        tree->_SetInterrupt(true);
        tree->_SetUpdate(true);
        QPointer<TTreeViewDirectory> watch(tree);
        EventProbe probe([&](int n) {
            if (n == 4) delete tree;
        });
        probe.Start();
        tree->_refreshDirectoryView();
        probe.Stop();
        EXPECT_TRUE(watch.isNull());
    }
}

TEST(TreeViewDirectory, AWalkStopsWhenTheApplicationIsToEnd) {
    TempFolder temp;
    for (int i = 0; i < 6; ++i) temp.Folder("f" + std::to_string(i) + "/a/b");
    const int all = 18;
    // Told to end by the quit request, and by its last window closing.
    for (const bool byWindow : {false, true}) {
        QWidget window;
        window.show();
        TTreeViewDirectory tree;
        tree._SetDirectoryName(temp.str());
        tree._SetInterrupt(true);
        // Asked once the walk has shown a node: how many turns of the event loop come before that
        // depends on how soon the storage answers.
        bool asked = false;
        EventProbe probe([&](int) {
            if (asked || tree.Items()->Count() == 0) return;
            asked = true;
            if (byWindow) window.close();
            else PostQuitMessage(0);
        });
        int nodesAtEnd = -1;
        QTimer::singleShot(0, [&] {
            probe.Start();
            tree._refreshDirectoryView();
            probe.Stop();
            nodesAtEnd = tree.Items()->Count();
        });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_GT(nodesAtEnd, 0) << byWindow;
        EXPECT_LT(nodesAtEnd, all) << byWindow;
        EXPECT_FALSE(Terminated());  // the loop has ended: the next one starts afresh
    }
    // Without a running loop nothing is to end.
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    tree._SetInterrupt(true);
    EventProbe probe([&](int n) {
        if (n == 2) PostQuitMessage(0);
    });
    probe.Start();
    tree._refreshDirectoryView();
    probe.Stop();
    EXPECT_EQ(tree.Items()->Count(), all);
}

TEST(TreeViewDirectory, RefreshReportsTheLostSelectionOnce) {
    TempFolder temp;
    MakeMusic(temp);
    TTreeViewDirectory tree;
    tree._SetDirectoryName(temp.str());
    tree._refreshDirectoryView();
    tree.SetSelected(tree.Items()->TopItem(0));
    QSignalSpy changes(&tree, &TTreeView::Change);
    tree._refreshDirectoryView();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<TTreeNode*>(), nullptr);
    EXPECT_EQ(tree.Selected(), nullptr);
    // The component expands and selects nothing itself.
    EXPECT_FALSE(tree.isExpanded(tree.Items()->IndexOf(tree.Items()->TopItem(0))));
}

}  // namespace
}  // namespace tavrel
