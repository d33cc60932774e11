#include <QGuiApplication>
#include <memory>

#include "mainwindow/program.h"
#include "platform/qt/application.h"
#include "platform/qt/dialoghost.h"

#ifndef _WIN32
#include "mainwindow/tavrelfrm.h"
#include "player/dbus/dbusmessenger.h"
#endif

int main(int argc, char** argv) {
    // The program takes no arguments, so Qt sees none of them either: no "-reverse", "-style" or
    // "-platform" changes the window.
    static int qtArgc = 1;
    static char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("tavrel"), nullptr};
    std::unique_ptr<tavrel::TavrelApplication> app;
    {
        tavrel::WindowSystemGuard guard(qtArgv[0]);
        app = std::make_unique<tavrel::TavrelApplication>(qtArgc, qtArgv);
    }
#ifndef _WIN32
    // Ties the window to the installed desktop entry (its icon and name in the desktop's lists).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavrel.tavrel"));
#endif
    tavrel::QtDialogHost dialogs;
    tavrel::SetDialogHost(&dialogs);
#ifndef _WIN32
    // Linux has no window messages: the players are reached on the user's session bus. Which
    // MPRIS player to use may be named in the settings file; it is read, never written.
    tavrel::DBusMessenger messenger(QDBusConnection::sessionBus(), tavrel::TfrmMain::ConfiguredMprisPlayer);
    // A player command waits for the player; the window first finishes drawing what is pending
    // (a menu that just closed), taking no input meanwhile.
    messenger.SetBeforeBlockingCall(tavrel::DrawPendingWithoutInput);
    tavrel::SetPlayerMessenger(&messenger);
#endif
    return tavrel::RunProgram();
}
