#include "platform/qt/application.h"

#include <QLibraryInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/text.h"

namespace tavrel {

namespace {
std::string& TitleStorage() {
    static std::string title;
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

void DrawPendingWithoutInput() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void PostQuitMessage(int exitCode) {
    QTimer::singleShot(0, QCoreApplication::instance(), [exitCode] {
        QuitTaken();
        QCoreApplication::exit(exitCode);
    });
}

bool Terminated() { return g_terminated; }

void SetApplicationTitle(const std::string& title) {
    // Kept, not given to Qt as the display name: on X11 Qt would add it to every window's caption.
    TitleStorage() = title;
}

const std::string& ApplicationTitle() { return TitleStorage(); }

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
    std::mutex mutex;  // the platform may log from a thread of its own while it starts
    std::vector<Held> held;
};
GuardState* g_guard = nullptr;

void GuardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        const std::lock_guard<std::mutex> lock(g_guard->mutex);
        g_guard->held.push_back({type, text, context.file ? context.file : "", context.function ? context.function : "",
                                 context.category ? context.category : "", context.line});
        return;
    }
    std::string line = g_guard->program + ": ";
#ifdef _WIN32
    line += "the window system cannot be reached";
#else
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) line += "no display to open the window on (DISPLAY is not set)";
    else line += std::string("cannot open the display \"") + display + "\"";
#endif
    line += "; start it on a virtual display: xvfb-run -a " + g_guard->program + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // The program's exit code is 0 on every path; Qt is in the middle of starting, so nothing of
    // it is torn down.
    std::_Exit(0);
}
}  // namespace

WindowSystemGuard::WindowSystemGuard(std::string program) {
    g_guard = new GuardState;
    g_guard->program = std::move(program);
    g_guard->previous = qInstallMessageHandler(GuardHandler);
}

WindowSystemGuard::~WindowSystemGuard() {
    qInstallMessageHandler(g_guard->previous);
    GuardState* state = std::exchange(g_guard, nullptr);
    for (GuardState::Held& held : state->held) {
        const QMessageLogContext context(held.file.empty() ? nullptr : held.file.c_str(), held.line,
                                         held.function.empty() ? nullptr : held.function.c_str(),
                                         held.category.empty() ? nullptr : held.category.c_str());
        qt_message_output(held.type, context, held.text);
    }
    delete state;
}

void ShowException(const std::string& message) {
    std::string text = message;
    const std::string_view last = AnsiLastChar(text);
    // A letter, a digit or a double-byte character ends a sentence that needs its full stop.
    if (!last.empty() && (last.size() > 1 || static_cast<unsigned char>(last[0]) > '.')) text += '.';
    MessageBoxRequest box;
    box.text = text;
    box.caption = ApplicationTitle();
    box.flags = kMbOk | kMbIconHand;
    box.owner = BoxOwner::Application;
    Dialogs().ShowMessage(box);
}

void ShowCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        ShowException(e.what());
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
