// The application object's calls the program's own classes make: process pending events, show
// a message box, show an exception. Boxes go through the dialog seam (platform/dialogs.h).
#pragma once

#include <QApplication>
#include <exception>
#include <string>

namespace tavrel {

// Handles every pending event of the program, then returns.
void ProcessMessages();

// Lets the windows finish drawing what is pending (what a menu that just closed uncovered)
// before the program blocks, without taking input: keys and clicks wait for the event loop.
void DrawPendingWithoutInput();

// Asks the message loop to end with `exitCode`, as the platform's quit request does: the request
// waits in the queue, and the loop ends once control is back in it.
void PostQuitMessage(int exitCode);
// True once the program's message loop has been told to end (the quit request taken, or the last
// window closed) until it has ended: long operations that handle events meanwhile stop early,
// since nobody will see the rest.
bool Terminated();

// The platform's exception class: a message in the platform's file-name encoding.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

// Raised by StrToInt for a text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The program's title: the desktop's name for it and the caption of the error box.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// Shows the standard error box: the message (with "." added when its last character sorts
// after "."), the title as caption, the error icon and one OK button.
void ShowException(const std::string& message);
// Shows any exception that way: a standard exception's what(), anything else as an empty text.
void ShowCurrentException();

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
