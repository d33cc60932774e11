#include "mainwindow/tavrelfrm.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <limits>

#include "mainwindow/columns.h"
#include "platform/dialogs/dialogs.h"
#include "platform/qt/widgettext.h"
#include "platform/qtlook/contrast.h"
#include "platform/qtlook/menubar.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"
#include "version.h"

// The pictures live in a static library: its resources are registered by hand.
static void InitResources() { Q_INIT_RESOURCE(tavrel); }

namespace tavrel {

namespace {
QAction* SeparatorOf(const QList<QAction*>& actions) {
    for (QAction* action : actions)
        if (action->isSeparator()) return action;
    return nullptr;
}
}  // namespace

struct TfrmMain::Command {
    QAction* Ui::TfrmMain::*action;
    QAction* TfrmMain::*toolButton;
    const char* toolButtonName;
    void (TfrmMain::*handler)(QObject*);
};

const std::vector<TfrmMain::Command>& TfrmMain::Commands() {
    using Form = Ui::TfrmMain;
    static const std::vector<Command> commands = {
        {&Form::mnuFileExit, nullptr, nullptr, &TfrmMain::mnuFileExitClick},
        {&Form::mnPlayOnce, &TfrmMain::cmdPlayOnce, "cmdPlayOnce", &TfrmMain::mnPlayOnceClick},
        {&Form::mnuClearList, &TfrmMain::cmdClearList, "cmdClearList", &TfrmMain::mnuClearListClick},
        {&Form::mnuAddList, &TfrmMain::cmdAddList, "cmdAddList", &TfrmMain::mnuAddListClick},
        {&Form::mnuPlay, &TfrmMain::cmdPlay, "cmdPlay", &TfrmMain::mnuPlayClick},
        {&Form::mnuPause, &TfrmMain::cmdPause, "cmdPause", &TfrmMain::mnuPauseClick},
        {&Form::mnuStop, &TfrmMain::cmdStop, "cmdStop", &TfrmMain::mnuStopClick},
        {&Form::mnuNext, &TfrmMain::cmdNext, "cmdNext", &TfrmMain::mnuNextClick},
        {&Form::mnuPrev, &TfrmMain::cmdPrev, "cmdPrev", &TfrmMain::mnuPrevClick},
        {&Form::mnuVersion, nullptr, nullptr, &TfrmMain::mnuVersionClick},
    };
    return commands;
}

QFont TfrmMain::WindowFont() {
    // The designed face where it exists, else a proportional Japanese face of the same size.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAexGothic")});
    font.setPixelSize(12);
    return font;
}

QIcon TfrmMain::Picture(const char* name) {
    // Named with the kind of picture the build holds: a name without one makes QIcon read the
    // picture to tell its kind, which made the start a tenth slower.
    return QIcon(QStringLiteral(":/images/") + QLatin1String(name) + QStringLiteral(TAVREL_PICTURE_SUFFIX));
}

TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner) {
    InitResources();
    // Set before the controls are made, so they take it from the start: no control lays out its
    // text in another font first.
    setFont(WindowFont());
    setupUi(this);
    setWindowIcon(Picture("tavrel"));
    // In the toolbar's order.
    imgToolBar.images = {Picture("playonce"), Picture("clearlist"), Picture("addlist"), Picture("prev"),
                         Picture("play"),     Picture("pause"),     Picture("stop"),    Picture("next")};
    imgLeftView.images = {Picture("folder"), Picture("folderopen")};
    cmdSeparator = SeparatorOf(ToolBar->actions());
    mnuLine = SeparatorOf(mnPerformance->actions());
    cmdSeparator->setObjectName(QStringLiteral("cmdSeparator"));
    mnuLine->setObjectName(QStringLiteral("mnuLine"));

    StatusBar->setFont(SystemFont("QStatusBar"));  // the status line keeps the system's status-bar font
    ToolBar->setFocusPolicy(Qt::NoFocus);
    StatusBar->setFocusPolicy(Qt::NoFocus);
    for (const Command& command : Commands()) {
        if (!command.toolButton) continue;
        QAction* action = this->*command.action;
        this->*command.toolButton = action;
        // The menu shows no pictures: they are the toolbar's.
        action->setIconVisibleInMenu(false);
        if (QWidget* button = ToolBar->widgetForAction(action)) {
            button->setObjectName(QLatin1String(command.toolButtonName));
            button->setFixedSize(23, 22);
        }
    }
    for (QAction* action : ToolBar->actions())
        if (QWidget* button = ToolBar->widgetForAction(action)) button->setFocusPolicy(Qt::NoFocus);

    ApplyPictures();
    NameControls();

    for (const RightViewColumn& column : kRightViewColumns)
        RightView->Columns()->Add(QString::fromUtf8(column.caption), column.width, column.alignment);

    // A drag to 30 pixels or less closes the tree; any other width is the tree's as given. The
    // table keeps 30.
    Splitter->SetMinSize(30);
    LeftView->setMinimumWidth(1);
    RightView->setMinimumWidth(30);
    Splitter->setCollapsible(0, true);
    Splitter->setCollapsible(1, false);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    // The path box takes a path of any length, as the system's edit box does.
    txtDirectory->setMaxLength(std::numeric_limits<int>::max());
    GivePlatformMenuBarKeys(mnuMain);

    BindHandlers();

    TreeRefreshing = 0;
    LoadWindowSettings();
    RefreshFolderTree();
    LoadColumnSettings();
}

TfrmMain::~TfrmMain() = default;

QList<QAction*> TfrmMain::ToolButtons() const {
    QList<QAction*> buttons = ToolBar->actions();
    buttons.removeIf([](const QAction* action) { return action->isSeparator(); });
    return buttons;
}

void TfrmMain::ApplyPictures() {
    // The pictures are drawn for a light background; on the palette in use their glyphs and
    // outlines take its colours, so that they stay legible on a dark one too.
    // The window's own palette: its controls take theirs from it, after it has changed.
    const QPalette colours = palette();
    const QList<QAction*> buttons = ToolButtons();
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setIcon(LegibleIcon(imgToolBar.images.value(i), colours.color(ToolBar->backgroundRole()),
                                        colours.color(QPalette::ButtonText)));
    QList<QIcon> folders;
    for (const QIcon& picture : imgLeftView.images)
        folders << LegibleIcon(picture, colours.color(QPalette::Base), colours.color(QPalette::Text));
    LeftView->SetImages(folders);
}

void TfrmMain::NameControls() {
    // What a screen reader says for each control: the hint a tool button shows, not its stored
    // caption (its own name); the tree and the table by what they hold. The path box takes its
    // label's text, the menus their captions.
    for (QAction* action : ToolButtons())
        if (QWidget* button = ToolBar->widgetForAction(action)) button->setAccessibleName(action->toolTip());
    mnuMain->setAccessibleName(QString::fromUtf8(texts::kMenuBarName));
    ToolBar->setAccessibleName(QString::fromUtf8(texts::kToolBarName));
    LeftView->setAccessibleName(QString::fromUtf8(texts::kFolderTreeName));
    RightView->setAccessibleName(QString::fromUtf8(texts::kFileTableName));
    StatusBar->setAccessibleName(QString::fromUtf8(texts::kStatusBarName));
    cmdFindDirectory->setAccessibleName(QString::fromUtf8(texts::kChooseFolder));
    cmdFindDirectory->setToolTip(QString::fromUtf8(texts::kChooseFolder));
    // The toolbar's button for the buttons a narrow window cannot show (hidden otherwise).
    if (auto* more = ToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QString::fromUtf8(texts::kMoreToolsName));
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) ApplyPictures();
}

void TfrmMain::BindHandlers() {
    // One connection per command: its menu item and its tool button are the same action.
    for (const Command& command : Commands()) {
        QAction* action = this->*command.action;
        connect(action, &QAction::triggered, this, [this, action, handler = command.handler] {
            RunHandler([&] { (this->*handler)(action); });
        });
    }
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
    if (watched == txtDirectory && event->type() == QEvent::FocusIn) {
        // The platform's edit box selects its text when it takes the focus other than by a click,
        // the window's first focus included, so that typing replaces the path. Qt's selects it
        // only for Tab and shortcuts; focus that comes back with the window keeps the selection.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool first = !pathBoxFocused_;
        pathBoxFocused_ = true;
        if (reason != Qt::MouseFocusReason &&
            (first || (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)))
            txtDirectory->selectAll();
    }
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

QMenu* TfrmMain::createPopupMenu() { return nullptr; }

bool TfrmMain::event(QEvent* event) {
    // Menu items and tool buttons announce their (empty) status tips on hover; only the program
    // writes the status text.
    if (event->type() == QEvent::StatusTip) return true;
    return QMainWindow::event(event);
}

void TfrmMain::SetStatusText(const QString& text) {
    if (text.isEmpty()) StatusBar->clearMessage();
    else StatusBar->showMessage(text);
}

QString TfrmMain::StatusText() const { return StatusBar->currentMessage(); }

std::string TfrmMain::DirectoryText() const {
    // A folder name that is not valid in the file-name encoding shows with replacement marks and
    // cannot be had back from what is shown: while the box holds the text last put into it, the
    // bytes behind that text are the box's text.
    if (txtDirectory->text() == directoryShown_) return directoryBytes_;
    return EncodeText(txtDirectory->text());
}

void TfrmMain::SetDirectoryText(const std::string& text) {
    // An edit box's text ends at a NUL byte.
    directoryBytes_ = text.substr(0, text.find('\0'));
    directoryShown_ = DecodeText(directoryBytes_);
    txtDirectory->setText(directoryShown_);
}


void TfrmMain::mnuFileExitClick(QObject*) {
    // Leaves the message loop once control is back in it; the close handler does not run, so the
    // settings file is not written on this path.
    PostQuitMessage(0);
}

void TfrmMain::mnuVersionClick(QObject*) {
    const DialogText text =
        ProgramText(std::string(texts::kApplicationTitle) + texts::kVersionPrefix + TAVREL_VERSION_SHORT "\n") +
        ProgramText(texts::kVersionUnderWay) + ProgramText(texts::kVersionAuthor);
    ShowMessageBox(text, ProgramText(texts::kVersionCaption), kMbOk | kMbIconInformation);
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
