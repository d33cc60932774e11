#include "platform/qt/application.h"

#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/text.h"

namespace tavrel {

namespace {
std::string& TitleStorage() {
    static std::string title;
    return title;
}
}  // namespace

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void DrawPendingWithoutInput() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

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

TavrelApplication::TavrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TavrelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

}  // namespace tavrel
