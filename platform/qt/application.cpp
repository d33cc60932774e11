#include "platform/qt/application.h"

#include <QThread>
#include <QTimer>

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
    TitleStorage() = title;
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(NativeToUtf8(title)));
}

const std::string& ApplicationTitle() { return TitleStorage(); }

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
