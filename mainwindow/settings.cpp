// The settings file: window placement, tree width, column widths and the tree's root folder.
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "mainwindow/columns.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile.h"

namespace tavrel {

namespace {
const char kMainWindow[] = "MainWindow";
const char kRightView[] = "RightView";
const char kRoot[] = "root";
// More than any window frame's borders and title bar take.
constexpr int kFrameRoom = 256;
// A title bar's height, and how much of its width a hand needs to take hold of it.
constexpr int kTitleHeight = 24;
constexpr int kTitleGrab = 64;

QSize FrameExtra(const QWidget* window) {
    return window->frameGeometry().size() - window->geometry().size();
}

// Saved values may be anything a 32-bit integer holds: the arithmetic on them is done in 64 bits
// and what goes back to the window fits its coordinates.
int Clamp(std::int64_t value, std::int64_t low, std::int64_t high) {
    return static_cast<int>(std::clamp(value, low, std::max(low, high)));
}

// Wayland tells a client neither where its window stands nor lets it choose: the place Qt
// reports there is no place on any screen.
bool PlatformReportsWindowPlace() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QList<QRect> AvailableScreens() {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    return screens;
}

// The largest size a window can be given: as the system's largest tracking size for a window, the
// virtual desktop (all screens together), its frame added.
QSize DesktopSize(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->virtualSize() : QSize(1024, 768);
}
}  // namespace

ScreenChoice ScreenForTitleBar(const QRect& outer, const QList<QRect>& screens) {
    if (screens.isEmpty()) return {QRect(), true};
    // Reachable: the title bar's whole height on one screen, and enough of its width to take hold of.
    const int grab = std::min(outer.width(), kTitleGrab);
    const QRect title(outer.topLeft(), QSize(outer.width(), kTitleHeight));
    for (const QRect& screen : screens) {
        const QRect part = title.intersected(screen);
        if (part.height() == title.height() && part.width() >= grab) return {screen, true};
    }
    // Else the screen nearest to the title bar's middle.
    const auto distance = [](const QRect& screen, const QPoint& point) {
        const double dx = std::max({double(screen.left()) - point.x(), 0.0, double(point.x()) - screen.right()});
        const double dy = std::max({double(screen.top()) - point.y(), 0.0, double(point.y()) - screen.bottom()});
        return dx * dx + dy * dy;
    };
    const QPoint middle(Clamp(std::int64_t{outer.left()} + outer.width() / 2, INT_MIN, INT_MAX), outer.top());
    QRect nearest = screens.first();
    for (const QRect& screen : screens)
        if (distance(screen, middle) < distance(nearest, middle)) nearest = screen;
    return {nearest, false};
}

QPoint FitOnScreen(const QRect& outer, const QRect& screen) {
    // As much of the window on the screen as fits, its top left corner first.
    const int x = Clamp(std::min(std::int64_t{outer.left()}, std::int64_t{screen.right()} + 1 - outer.width()),
                        screen.left(), INT_MAX);
    const int y = Clamp(std::min(std::int64_t{outer.top()}, std::int64_t{screen.bottom()} + 1 - outer.height()),
                        screen.top(), INT_MAX);
    return QPoint(x, y);
}

void TfrmMain::LoadWindowSettings() {
    TMemIniFile ini = OpenSettingsFile(LocateSettingsFile());
    // Top, Left, Height and Width are the window's outer bounds. A place is kept as saved while
    // the title bar can be reached on some screen; else (a file from a larger screen or another
    // scale) the window comes onto the nearest screen. A size goes only as far as the window
    // system lets a window grow or shrink. The place is applied after the size: a far place with
    // the old size would be a rectangle past the coordinates' end.
    const int top = ini.ReadInteger(kMainWindow, "Top", 140);
    const int left = ini.ReadInteger(kMainWindow, "Left", 140);
    placeRead_ = QPoint(left, top);
    const int height = ini.ReadInteger(kMainWindow, "Height", 570);
    outerSize_.setHeight(height);
    const int width = ini.ReadInteger(kMainWindow, "Width", 800);
    outerSize_.setWidth(width);
    // The least size the window's contents need, so that the size applied is the size it keeps.
    layout()->activate();
    // The window's rectangle must fit the coordinates: its right and bottom edges are the last,
    // with room for the frame the window system puts around the client area before the size is
    // applied again without it.
    const auto placeFor = [&](QSize outer) {
        return QPoint(Clamp(left, INT_MIN, std::int64_t{INT_MAX} - outer.width() - kFrameRoom),
                      Clamp(top, INT_MIN, std::int64_t{INT_MAX} - outer.height() - kFrameRoom));
    };
    const QSize desktop = DesktopSize(this);
    const ScreenChoice screen =
        ScreenForTitleBar(QRect(placeFor(TargetOuterSize(QSize(0, 0))), TargetOuterSize(QSize(0, 0))), AvailableScreens());
    // A window larger than the desktop was saved on a larger screen or at a smaller scale: it
    // takes the screen it comes on, frame and all, so that no part of it is out of reach.
    const bool fromLargerScreen = width > desktop.width() || height > desktop.height();
    if (fromLargerScreen && !screen.area.isNull()) outerSize_ = outerSize_.boundedTo(screen.area.size());
    ApplyOuterSize();
    const QSize outer = TargetOuterSize(QSize(0, 0));
    const QRect saved(placeFor(outer), outer);
    const bool keep = screen.area.isNull() || (screen.reachable && !fromLargerScreen);
    move(keep ? saved.topLeft() : FitOnScreen(saved, screen.area));
    // The tree goes no wider than the desktop either; the splitter then leaves the table its own
    // least width.
    const int treeWidth = Clamp(ini.ReadInteger(kMainWindow, "LeftViewWidth", 250), 0, DesktopSize(this).width());
    // Lay the hidden window out at its new size first, so that the splitter has room to share.
    layout()->activate();
    const QList<int> sizes = Splitter->sizes();
    const int room = sizes.value(0) + sizes.value(1);
    Splitter->setSizes({treeWidth, std::max(room - treeWidth, 0)});
    SetDirectoryText(ini.ReadString(kRoot, "directory", ""));
    // An installed copy's first start opens on the user's music folder, as if typed in the path
    // box, rather than on an empty window; the tree is filled from the box next.
    if (const std::string music = FirstStartFolder(LocateSettingsFile()); !music.empty()) SetDirectoryText(music);
}

void TfrmMain::LoadColumnSettings() {
    TMemIniFile ini = OpenSettingsFile(LocateSettingsFile());
    for (int i = 0; i < int(kRightViewColumns.size()); ++i) {
        const RightViewColumn& column = kRightViewColumns[i];
        RightView->Columns()->Item(i)->SetWidth(ini.ReadInteger(kRightView, column.settingsKey, column.width));
    }
}

void TfrmMain::FormClose(QObject*, bool&) {
    const SettingsLocation location = LocateSettingsFile();
    TMemIniFile ini = OpenSettingsFile(location);
    // A minimized window saves its restored bounds, a maximized one its maximized bounds.
    const QRect client = isMinimized() ? normalGeometry() : geometry();
    const QSize extra = FrameExtra(this);
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    const QPoint outerTopLeft =
        isMinimized() ? QPoint(Clamp(std::int64_t{client.left()} - frameOffset.x(), INT_MIN, INT_MAX),
                               Clamp(std::int64_t{client.top()} - frameOffset.y(), INT_MIN, INT_MAX))
                      : frameGeometry().topLeft();
    // Until the saved size has reached the screen, the window is about to show that size, not
    // the one it had a moment ago.
    const QSize outer = outerSizePending_ ? TargetOuterSize(extra)
                                          : QSize(Clamp(std::int64_t{client.width()} + extra.width(), 0, INT_MAX),
                                                  Clamp(std::int64_t{client.height()} + extra.height(), 0, INT_MAX));
    // Where the platform does not say where the window is, the place read at start goes back
    // unchanged, ready for the next start where places are known.
    const QPoint place = PlatformReportsWindowPlace() ? outerTopLeft : placeRead_;
    ini.WriteInteger(kMainWindow, "Top", place.y());
    ini.WriteInteger(kMainWindow, "Left", place.x());
    ini.WriteInteger(kMainWindow, "Height", outer.height());
    ini.WriteInteger(kMainWindow, "Width", outer.width());
    ini.WriteInteger(kMainWindow, "LeftViewWidth", Splitter->sizes().value(0));
    for (int i = 0; i < int(kRightViewColumns.size()); ++i)
        ini.WriteInteger(kRightView, kRightViewColumns[i].settingsKey, RightView->Columns()->Item(i)->Width());
    ini.WriteString(kRoot, "directory", LeftView->_GetDirectoryName());
    PrepareSettingsFolder(location);
    ini.UpdateFile();
}

QSize TfrmMain::TargetOuterSize(QSize extra) const {
    const QSize most = DesktopSize(this) + extra;
    const QSize least = minimumSize() + extra;
    return QSize(Clamp(outerSize_.width(), std::max(least.width(), 1), most.width()),
                 Clamp(outerSize_.height(), std::max(least.height(), 1), most.height()));
}

void TfrmMain::ApplyOuterSize() {
    // The frame is known only once the window is on screen; until then the client area takes the
    // whole size and the frame is taken off when it appears, so that a saved size comes back
    // exactly and never grows by a frame from one start to the next.
    const QSize extra = isVisible() ? FrameExtra(this) : QSize(0, 0);
    const QSize outer = TargetOuterSize(extra);
    requestedSize_ = QSize(std::max(outer.width() - extra.width(), 1), std::max(outer.height() - extra.height(), 1));
    resize(requestedSize_);
    // A hidden window takes its size at once, as far as its contents allow.
    if (!isVisible()) requestedSize_ = size();
    frameKnown_ = isVisible() && !extra.isNull();
    SettleOuterSize();
}

void TfrmMain::SettleOuterSize() {
    // Settled once the window has the size asked for with its frame known; a window manager takes
    // a moment to answer a resize.
    if (outerSizePending_ && frameKnown_ && size() == requestedSize_) outerSizePending_ = false;
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Sized by someone else (the user, the window manager): from now on the window's own size
    // is the one to save.
    if (outerSizePending_ && isVisible() && event->size() != requestedSize_) outerSizePending_ = false;
    SettleOuterSize();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!outerSizePending_) return;
    // Window managers add their frame shortly after the window is mapped: the size is applied
    // again as soon as the frame is there, and a second after showing, whatever the window has
    // then is its own.
    auto* watch = new QTimer(this);
    const auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const auto look = [this, watch, started] {
        if (outerSizePending_ && !frameKnown_ && !FrameExtra(this).isNull()) ApplyOuterSize();
        if (started->elapsed() >= 1000) outerSizePending_ = false;
        if (!outerSizePending_) watch->deleteLater();
    };
    connect(watch, &QTimer::timeout, this, look);
    // First as soon as the events of the showing are handled, then every few moments.
    QTimer::singleShot(0, watch, look);
    watch->start(20);
}

}  // namespace tavrel
