#include "platform/qt/application.h"

#include <QAbstractEventDispatcher>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"
#include "platform/text/shownmessage.h"
#include "platform/text/text.h"

namespace tavrel {

namespace {
DialogText& TitleStorage() {
    static DialogText title;
    return title;
}

bool g_terminated = false;

// The message loop takes a quit request: it ends once control is back in it. Without a running
// loop there is nothing to end.
void QuitTaken() {
    if (QThread::currentThread()->loopLevel() > 0) g_terminated = true;
}
}  // namespace

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void WaitForMessages(int atMostMilliseconds) {
    // The wait's own timer goes with it: one that ends early leaves nothing behind to end a later
    // wait too soon (a caller that waits again and again would otherwise wake ever more often).
    QTimer limit;
    limit.setSingleShot(true);
    if (atMostMilliseconds >= 0) limit.start(atMostMilliseconds);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void WakeMessageLoop() {
    // A posted call is seen by a wait that starts after it too, as a bare wake-up of the
    // dispatcher is not on every platform.
    if (QCoreApplication* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

void DrawPendingWithoutInput() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The keys and clicks set aside here wait in the window system's queue, which the event loop
    // looks at only when it is woken, and this pass took the wake-up of their arrival. Woken
    // again, the loop handles them, in the order they came, as soon as control is back in it,
    // instead of at the next event that happens to come.
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher()) dispatcher->wakeUp();
}

void PostQuitMessage(int exitCode) {
    QTimer::singleShot(0, QCoreApplication::instance(), [exitCode] {
        QuitTaken();
        QCoreApplication::exit(exitCode);
    });
}

bool Terminated() { return g_terminated; }

void ThrowListIndexError(int index) {
    throw Exception(ProgramText(texts::kListIndexOutOfRange) + DialogText(std::to_string(index) + ")"));
}

void SetApplicationTitle(const DialogText& title) {
    // Kept, not given to Qt as the display name: on X11 Qt would add it to every window's caption.
    TitleStorage() = title;
}

const std::string& ApplicationTitle() { return TitleStorage().bytes; }

QFont SystemFont(const char* controlClass) {
    QFont font = QApplication::font(controlClass);
    // A font that resolves nothing of its own would take every attribute from the parent.
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

void LoadQtTranslations() {
    static QTranslator* loaded = nullptr;
    if (loaded) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString beside = QCoreApplication::applicationDirPath();
    for (const QString& folder : {beside, beside + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
            QCoreApplication::installTranslator(translator);
            loaded = translator;
            return;
        }
    }
    delete translator;
}

namespace {
struct GuardState {
    std::string program;
    QtMessageHandler previous = nullptr;
    // A message and the context it came with, kept beyond the call.
    struct Held {
        QtMsgType type;
        QString text;
        std::string file, function, category;
        int line;
    };
    std::mutex mutex;  // the platform may log from a thread of its own (Wayland's reader does)
    bool holding = true;
    std::vector<Held> held;
};
GuardState* g_guard = nullptr;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

[[noreturn]] void SayAndEnd(const std::string& what) {
    const std::string line = g_guard->program + ": " + what + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // The program's exit code is 0 on every path; Qt is in the middle of starting or of losing its
    // connection, so nothing of it is torn down.
    std::_Exit(0);
}

#ifndef _WIN32
// What one platform plugin needed and did not find.
std::string WhatIsMissing(const QString& platform, bool pluginMissing) {
    const std::string name = platform.toStdString();
    if (pluginMissing) {
        std::string what = "Qt's platform plugin \"" + name + "\" is not installed";
        if (platform == QLatin1String("xcb")) what += " (package qt6-qpa-plugins)";
        else if (platform.startsWith(QLatin1String("wayland"))) what += " (package qt6-wayland)";
        return what;
    }
    if (platform == QLatin1String("xcb")) {
        const std::string display = Environment("DISPLAY");
        if (display.empty()) return "no display to open the window on (DISPLAY is not set)";
        return "cannot open the display \"" + display + "\"";
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        const std::string socket = Environment("WAYLAND_DISPLAY");
        if (socket.empty()) return "no Wayland compositor to open the window on (WAYLAND_DISPLAY is not set)";
        if (socket[0] != '/' && Environment("XDG_RUNTIME_DIR").empty())
            return "cannot reach the Wayland compositor \"" + socket + "\" (XDG_RUNTIME_DIR is not set)";
        return "cannot reach the Wayland compositor \"" + socket + "\"";
    }
    return "Qt's platform \"" + name + "\" could not be started";
}
#endif

// The platforms Qt tried, from what it said while it tried them, each with what was missing.
std::string WhyNoWindowSystem(bool& onlyX11) {
    onlyX11 = true;
#ifdef _WIN32
    return "the window system cannot be reached";
#else
    static const QRegularExpression tried(QStringLiteral("Could not (load|find) the Qt platform plugin \"([^\"]+)\""));
    std::string why;
    QStringList named;
    for (const GuardState::Held& held : g_guard->held) {
        const QRegularExpressionMatch match = tried.match(held.text);
        if (!match.hasMatch() || named.contains(match.captured(2))) continue;
        named.append(match.captured(2));
        if (match.captured(2) != QLatin1String("xcb")) onlyX11 = false;
        why += (why.empty() ? "" : "; ") + WhatIsMissing(match.captured(2), match.captured(1) == QLatin1String("find"));
    }
    return why.empty() ? WhatIsMissing(QStringLiteral("xcb"), false) : why;
#endif
}

// The window system that went away while the program ran, from Qt's last words about it; empty
// for any other message.
std::string WindowSystemGone(const QString& text) {
    if (text.startsWith(QLatin1String("The X11 connection broke"))) {
        const std::string display = Environment("DISPLAY");
        return "the display \"" + display + "\" went away (its X server ended); nothing was saved";
    }
    if (text.startsWith(QLatin1String("The Wayland connection broke")) ||
        text.startsWith(QLatin1String("The Wayland connection experienced a fatal error"))) {
        std::string socket = Environment("WAYLAND_DISPLAY");
        if (socket.empty()) socket = "wayland-0";
        return "the Wayland compositor \"" + socket + "\" went away; nothing was saved";
    }
    return std::string();
}

void GuardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::unique_lock<std::mutex> lock(g_guard->mutex);
    // Qt ends the process with status 1 right after saying so.
    if (const std::string gone = WindowSystemGone(text); !gone.empty()) SayAndEnd(gone);
    if (type == QtFatalMsg && g_guard->holding) {
        bool onlyX11 = true;
        const std::string why = WhyNoWindowSystem(onlyX11);
        // A virtual display helps only where Qt goes for X11.
        SayAndEnd(why + "; start it on a virtual display: " + (onlyX11 ? "" : "QT_QPA_PLATFORM=xcb ") + "xvfb-run -a " +
                  g_guard->program);
    }
    if (g_guard->holding) {
        g_guard->held.push_back({type, text, context.file ? context.file : "", context.function ? context.function : "",
                                 context.category ? context.category : "", context.line});
        return;
    }
    const QtMessageHandler previous = g_guard->previous;
    lock.unlock();
    if (previous) {
        previous(type, context, text);
    } else {
        const std::string line = qFormatLogMessage(type, context, text).toStdString() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}
}  // namespace

WindowSystemGuard::WindowSystemGuard(std::string program) {
    g_guard = new GuardState;
    g_guard->program = std::move(program);
    g_guard->previous = qInstallMessageHandler(GuardHandler);
}

WindowSystemGuard::~WindowSystemGuard() {
    std::vector<GuardState::Held> held;
    {
        const std::lock_guard<std::mutex> lock(g_guard->mutex);
        g_guard->holding = false;
        held.swap(g_guard->held);
    }
    for (GuardState::Held& message : held) {
        const QMessageLogContext context(message.file.empty() ? nullptr : message.file.c_str(), message.line,
                                         message.function.empty() ? nullptr : message.function.c_str(),
                                         message.category.empty() ? nullptr : message.category.c_str());
        GuardHandler(message.type, context, message.text);
    }
    // The handler stays for the rest of the run, passing every message on, to catch the window
    // system going away.
}

void ShowException(const std::string& message) { ShowException(DialogText(message)); }

void ShowException(const DialogText& message) {
    DialogText text = message;
    const std::string_view last = AnsiLastChar(text.bytes);
    // A letter, a digit or a double-byte character ends a sentence that needs its full stop.
    if (!last.empty() && (last.size() > 1 || static_cast<unsigned char>(last[0]) > '.')) {
        text.bytes += '.';
        text.shown += '.';
    }
    ShowMessageBox(text, TitleStorage(), kMbOk | kMbIconHand);
}

void ShowCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        DialogText message(e.what());
        if (const auto* shown = dynamic_cast<const ShownMessage*>(&e)) message.shown = shown->ShownText();
        ShowException(message);
    } catch (...) {
        ShowException(std::string());
    }
}

TavrelApplication::TavrelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The loop has ended: a later one starts afresh.
    connect(this, &QCoreApplication::aboutToQuit, [] { g_terminated = false; });
}

bool TavrelApplication::event(QEvent* event) {
    const bool handled = QApplication::event(event);
    // The last window closed (or the session ends): accepted means the loop was told to end.
    if (event->type() == QEvent::Quit && event->isAccepted()) QuitTaken();
    return handled;
}

bool TavrelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

}  // namespace tavrel
