#include "mainwindow/tavrelfrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "ui_tavrelfrm.h"

// The pictures live in a static library: its resources are registered by hand.
static void InitResources() { Q_INIT_RESOURCE(tavrel); }

namespace tavrel {

namespace {
QFont WindowFont() {
    // The designed face where it exists, else a proportional Japanese face of the same size.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAexGothic")});
    font.setPixelSize(12);
    return font;
}

QAction* SeparatorOf(const QList<QAction*>& actions) {
    for (QAction* action : actions)
        if (action->isSeparator()) return action;
    return nullptr;
}
}  // namespace

TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner), ui_(std::make_unique<Ui::TfrmMain>()) {
    InitResources();
    // Set before the controls are made, so they take it from the start: no control lays out its
    // text in another font first.
    setFont(WindowFont());
    ui_->setupUi(this);
    mnuMain = ui_->mnuMain;
    mnuFile = ui_->mnuFile;
    mnuFileExit = ui_->mnuFileExit;
    LeftView = ui_->LeftView;
    Splitter = ui_->Splitter;
    StatusBar = ui_->StatusBar;
    ToolBar = ui_->ToolBar;
    cmdPlayOnce = ui_->cmdPlayOnce;
    cmdClearList = ui_->cmdClearList;
    cmdAddList = ui_->cmdAddList;
    cmdSeparator = SeparatorOf(ToolBar->actions());
    cmdPrev = ui_->cmdPrev;
    cmdPlay = ui_->cmdPlay;
    cmdPause = ui_->cmdPause;
    cmdStop = ui_->cmdStop;
    cmdNext = ui_->cmdNext;
    mnPerformance = ui_->mnPerformance;
    mnPlayOnce = ui_->mnPlayOnce;
    mnuClearList = ui_->mnuClearList;
    mnuAddList = ui_->mnuAddList;
    mnuPlay = ui_->mnuPlay;
    mnuLine = SeparatorOf(mnPerformance->actions());
    mnuPause = ui_->mnuPause;
    mnuStop = ui_->mnuStop;
    mnuNext = ui_->mnuNext;
    mnuPrev = ui_->mnuPrev;
    mnuHelp = ui_->mnuHelp;
    mnuVersion = ui_->mnuVersion;
    TopPanel = ui_->TopPanel;
    lblDirectory = ui_->lblDirectory;
    txtDirectory = ui_->txtDirectory;
    cmdFindDirectory = ui_->cmdFindDirectory;
    cmdRefresh = ui_->cmdRefresh;
    RightView = ui_->RightView;
    cmdSeparator->setObjectName(QStringLiteral("cmdSeparator"));
    mnuLine->setObjectName(QStringLiteral("mnuLine"));

    StatusBar->setFont(QFont());  // the status line keeps the system's status-bar font
    ToolBar->setFocusPolicy(Qt::NoFocus);
    StatusBar->setFocusPolicy(Qt::NoFocus);
    for (QAction* action : ToolBar->actions())
        if (QWidget* button = ToolBar->widgetForAction(action)) {
            button->setFocusPolicy(Qt::NoFocus);
            if (!action->isSeparator()) button->setFixedSize(23, 22);
        }

    imgToolBar.images = {cmdPlayOnce->icon(), cmdClearList->icon(), cmdAddList->icon(), cmdPrev->icon(),
                         cmdPlay->icon(), cmdPause->icon(), cmdStop->icon(), cmdNext->icon()};
    imgLeftView.images = {QIcon(QStringLiteral(":/images/folder.svg")),
                          QIcon(QStringLiteral(":/images/folderopen.svg"))};
    LeftView->SetImages(imgLeftView.images);

    // The table: five columns, the track number right-aligned (and so sorted as a number).
    RightView->Columns()->Add(QStringLiteral("アルバム名"), 120, taLeftJustify);
    RightView->Columns()->Add(QStringLiteral("№"), 25, taRightJustify);
    RightView->Columns()->Add(QStringLiteral("トラック名"), 120, taLeftJustify);
    RightView->Columns()->Add(QStringLiteral("アーティスト名"), 120, taLeftJustify);
    RightView->Columns()->Add(QStringLiteral("コメント"), 120, taLeftJustify);

    // The splitter closes the tree at 30 pixels or less; the table keeps 30.
    LeftView->setMinimumWidth(31);
    RightView->setMinimumWidth(30);
    Splitter->setCollapsible(0, true);
    Splitter->setCollapsible(1, false);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);

    BindHandlers();

    TreeRefreshing = 0;
    LoadWindowSettings();
    RefreshFolderTree();
    LoadColumnSettings();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BindHandlers() {
    const auto bind = [this](QAction* action, void (TfrmMain::*handler)(QObject*)) {
        connect(action, &QAction::triggered, this, [this, action, handler] {
            RunHandler([&] { (this->*handler)(action); });
        });
    };
    bind(mnuFileExit, &TfrmMain::mnuFileExitClick);
    bind(mnPlayOnce, &TfrmMain::mnPlayOnceClick);
    bind(cmdPlayOnce, &TfrmMain::mnPlayOnceClick);
    bind(mnuClearList, &TfrmMain::mnuClearListClick);
    bind(cmdClearList, &TfrmMain::mnuClearListClick);
    bind(mnuAddList, &TfrmMain::mnuAddListClick);
    bind(cmdAddList, &TfrmMain::mnuAddListClick);
    bind(mnuPlay, &TfrmMain::mnuPlayClick);
    bind(cmdPlay, &TfrmMain::mnuPlayClick);
    bind(mnuPause, &TfrmMain::mnuPauseClick);
    bind(cmdPause, &TfrmMain::mnuPauseClick);
    bind(mnuStop, &TfrmMain::mnuStopClick);
    bind(cmdStop, &TfrmMain::mnuStopClick);
    bind(mnuNext, &TfrmMain::mnuNextClick);
    bind(cmdNext, &TfrmMain::mnuNextClick);
    bind(mnuPrev, &TfrmMain::mnuPrevClick);
    bind(cmdPrev, &TfrmMain::mnuPrevClick);
    bind(mnuVersion, &TfrmMain::mnuVersionClick);
    connect(cmdFindDirectory, &QPushButton::clicked, this,
            [this] { RunHandler([&] { cmdFindDirectoryClick(cmdFindDirectory); }); });
    connect(cmdRefresh, &QPushButton::clicked, this,
            [this] { RunHandler([&] { cmdRefreshClick(cmdRefresh); }); });
    connect(RightView, &TListView::DblClick, this,
            [this] { RunHandler([&] { RightViewDblClick(RightView); }); });
    connect(LeftView, &TTreeView::Change, this,
            [this](TTreeNode* node) { RunHandler([&] { LeftViewChange(LeftView, node); }); });
    txtDirectory->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtDirectory && event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        unsigned short key = 0;
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) key = VK_RETURN_KEY;
        else key = static_cast<unsigned short>(keyEvent->nativeVirtualKey() & 0xFFFF);
        RunHandler([&] { txtDirectoryKeyDown(txtDirectory, key, keyEvent->modifiers()); });
        return false;  // the box's own handling of the key follows
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::SetStatusText(const QString& text) {
    if (text.isEmpty()) StatusBar->clearMessage();
    else StatusBar->showMessage(text);
}

QString TfrmMain::StatusText() const { return StatusBar->currentMessage(); }

std::string TfrmMain::DirectoryText() const {
    const QByteArray utf8 = txtDirectory->text().toUtf8();
    return Utf8ToNative(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void TfrmMain::SetDirectoryText(const std::string& text) {
    txtDirectory->setText(QString::fromUtf8(NativeToUtf8(text)));
}

std::string TfrmMain::SettingsPath() {
    const QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
    return ExtractFilePath(std::string(exe.constData(), static_cast<std::size_t>(exe.size())),
                           kNativePathRule) +
           "tavrel.ini";
}

void TfrmMain::mnuFileExitClick(QObject*) {
    // Leaves the message loop once control is back in it; the close handler does not run, so the
    // settings file is not written on this path.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void TfrmMain::mnuVersionClick(QObject*) {
    MessageBoxRequest box;
    box.text = NativeText("Tavrel α版 Ver.0.22\n") + NativeText("鋭意作成中！！\n") + NativeText("by Velmar");
    box.caption = NativeText("バージョン情報");
    box.flags = kMbOk | kMbIconInformation;
    box.owner = BoxOwner::Application;
    Dialogs().ShowMessage(box);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    bool action = true;
    try {
        FormClose(this, action);
    } catch (...) {
        // The settings could not be written: say why and keep the window open.
        ShowCurrentException();
        event->ignore();
        return;
    }
    if (action) event->accept();
    else event->ignore();
}

}  // namespace tavrel
