// The application object's calls the program's own classes make: process pending events, show
// a message box, show an exception. Boxes go through the dialog seam (platform/dialogs/dialogs.h).
#pragma once

#include <QApplication>
#include <QFont>
#include <exception>
#include <string>
#include <utility>

#include "platform/dialogs/dialogs.h"
#include "platform/text/shownmessage.h"

namespace tavrel {

// Handles every pending event of the program, then returns.
void ProcessMessages();

// Handles the pending events; when there are none, waits for the next one (WakeMessageLoop from
// another thread counts as one, and so does the end of `atMostMilliseconds` when given) and
// handles it. For a caller that waits for work of another thread and stays answering meanwhile.
void WaitForMessages(int atMostMilliseconds = -1);
// From any thread: makes a WaitForMessages of the UI thread return.
void WakeMessageLoop();
// Lets the windows finish drawing what is pending (what a menu that just closed uncovered)
// before the program blocks, without taking input: keys and clicks, those that come during the
// block too, wait for the event loop, which handles them in order once control is back in it.
void DrawPendingWithoutInput();

// Asks the message loop to end with `exitCode`, as the platform's quit request does: the request
// waits in the queue, and the loop ends once control is back in it.
void PostQuitMessage(int exitCode);
// True once the program's message loop has been told to end (the quit request taken, or the last
// window closed) until it has ended: long operations that handle events meanwhile stop early,
// since nobody will see the rest.
bool Terminated();

// The platform's exception class: a message in the platform's file-name encoding, with the form
// the error box shows beside it (ShownMessage), so that the class library's own words show as
// they are written where the file-name encoding cannot spell them.
class Exception : public std::exception, public ShownMessage {
public:
    // Bytes in the file-name encoding, shown as they decode.
    explicit Exception(std::string message) : message_(std::move(message)) {}
    // A message made of the program's own texts (ProgramText) and names (DialogText).
    explicit Exception(DialogText message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.bytes.c_str(); }
    const std::string& Message() const { return message_.bytes; }
    const std::string& ShownText() const override { return message_.shown; }

private:
    DialogText message_;
};

// Throws Exception: the class library's list-index error, for a row, column or node index out of
// range.
[[noreturn]] void ThrowListIndexError(int index);

// Raised by StrToInt for a text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The program's title: the caption of the error box. Windows and boxes carry exactly their own
// captions: nothing is added to them.
void SetApplicationTitle(const DialogText& title);
const std::string& ApplicationTitle();

// Shows the standard error box: the message (with "." added when its last character sorts
// after "."), the title as caption, the error icon and one OK button.
void ShowException(const std::string& message);
// The same for a message given with the form the screen shows (see ShownMessage).
void ShowException(const DialogText& message);
// Shows any exception that way: a standard exception's what(), anything else as an empty text.
void ShowCurrentException();

// The system's font for a kind of control, by its Qt class name ("QStatusBar": on Windows the
// status bar's own font), set in full so that it holds against the window's font.
QFont SystemFont(const char* controlClass);

// Loads Qt's Japanese texts (its dialogs, its context menus) once: from beside the program, where
// a Windows copy ships them, else from Qt's own translations.
void LoadQtTranslations();

// Qt ends the process when it cannot reach the window system (no display), and with status 1
// when the window system goes away later (the X server or the Wayland compositor ends). Made
// before the application object, one of these turns the first into one line on standard error,
// naming what the platform Qt tried was missing and how to start `program` on a virtual display,
// and the exit code 0; Qt's other messages meanwhile are held back and passed on when it goes.
// From then on, for the rest of the run, the second is one line naming what went away, and the
// exit code 0 too.
class WindowSystemGuard {
public:
    explicit WindowSystemGuard(std::string program);
    ~WindowSystemGuard();
    WindowSystemGuard(const WindowSystemGuard&) = delete;
    WindowSystemGuard& operator=(const WindowSystemGuard&) = delete;
};

// The application object: catches an exception escaping any event handler, shows it with
// ShowException and goes on, so that nothing is thrown through Qt's event loop.
class TavrelApplication : public QApplication {
public:
    TavrelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
};

}  // namespace tavrel
