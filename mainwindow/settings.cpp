// The settings file: window placement, tree width, column widths and the tree's root folder, and
// the MPRIS player to use, which the program reads but never writes.
#include <QCloseEvent>
#include <QLayout>
#include <QTimer>

#include "mainwindow/columns.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/memini.h"
#include "platform/settingsfile.h"

namespace tavrel {

namespace {
const char kMainWindow[] = "MainWindow";
const char kRightView[] = "RightView";
const char kRoot[] = "root";
const char kPlayer[] = "player";

QSize FrameExtra(const QWidget* window) {
    return window->frameGeometry().size() - window->geometry().size();
}
}  // namespace

std::string TfrmMain::ConfiguredMprisPlayer() {
    try {
        return TMemIniFile(SettingsPath()).ReadString(kPlayer, "mpris", "");
    } catch (const EIniFileError&) {
        return {};  // a file that cannot be read names no player; the player command goes on
    }
}

void TfrmMain::LoadWindowSettings() {
    TMemIniFile ini(SettingsPath());
    // Top, Left, Height and Width are the window's outer bounds, applied as they are read; no
    // value is corrected, off-screen ones included.
    const int top = ini.ReadInteger(kMainWindow, "Top", 140);
    move(pos().x(), top);
    const int left = ini.ReadInteger(kMainWindow, "Left", 140);
    move(left, pos().y());
    const int height = ini.ReadInteger(kMainWindow, "Height", 570);
    outerSize_.setHeight(height);
    const int width = ini.ReadInteger(kMainWindow, "Width", 800);
    outerSize_.setWidth(width);
    ApplyOuterSize();
    const int treeWidth = ini.ReadInteger(kMainWindow, "LeftViewWidth", 250);
    // Lay the hidden window out at its new size first, so that the splitter has room to share.
    layout()->activate();
    const QList<int> sizes = Splitter->sizes();
    const int room = sizes.value(0) + sizes.value(1);
    Splitter->setSizes({treeWidth, std::max(room - treeWidth, 0)});
    SetDirectoryText(ini.ReadString(kRoot, "directory", ""));
}

void TfrmMain::LoadColumnSettings() {
    TMemIniFile ini(SettingsPath());
    for (int i = 0; i < int(kRightViewColumns.size()); ++i) {
        const RightViewColumn& column = kRightViewColumns[i];
        RightView->Columns()->Item(i)->SetWidth(ini.ReadInteger(kRightView, column.settingsKey, column.width));
    }
}

void TfrmMain::FormClose(QObject*, bool&) {
    const SettingsLocation location = LocateSettingsFile();
    TMemIniFile ini(location.path);
    // A minimized window saves its restored bounds, a maximized one its maximized bounds.
    const QRect client = isMinimized() ? normalGeometry() : geometry();
    const QSize extra = FrameExtra(this);
    const QPoint outerTopLeft = isMinimized() ? client.topLeft() - (geometry().topLeft() - frameGeometry().topLeft())
                                              : frameGeometry().topLeft();
    ini.WriteInteger(kMainWindow, "Top", outerTopLeft.y());
    ini.WriteInteger(kMainWindow, "Left", outerTopLeft.x());
    ini.WriteInteger(kMainWindow, "Height", client.height() + extra.height());
    ini.WriteInteger(kMainWindow, "Width", client.width() + extra.width());
    ini.WriteInteger(kMainWindow, "LeftViewWidth", Splitter->sizes().value(0));
    for (int i = 0; i < int(kRightViewColumns.size()); ++i)
        ini.WriteInteger(kRightView, kRightViewColumns[i].settingsKey, RightView->Columns()->Item(i)->Width());
    ini.WriteString(kRoot, "directory", LeftView->_GetDirectoryName());
    PrepareSettingsFolder(location);
    ini.UpdateFile();
}

void TfrmMain::ApplyOuterSize() {
    // The frame is known only once the window is on screen; until then the client area takes the
    // whole size and the frame is taken off when it appears, so that a saved size comes back
    // exactly and never grows by a frame from one start to the next.
    const QSize extra = isVisible() ? FrameExtra(this) : QSize(0, 0);
    resize(std::max(outerSize_.width() - extra.width(), 1), std::max(outerSize_.height() - extra.height(), 1));
    outerSizePending_ = !isVisible() || extra.isNull();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!outerSizePending_) return;
    // Window managers add their frame shortly after the window is mapped.
    for (int delay : {0, 100, 500}) {
        QTimer::singleShot(delay, this, [this] {
            if (outerSizePending_ && !FrameExtra(this).isNull()) ApplyOuterSize();
        });
    }
    QTimer::singleShot(1000, this, [this] { outerSizePending_ = false; });
}

}  // namespace tavrel
