#include "mainwindow/program.h"
#include "platform/qt/application.h"
#include "platform/qt/dialoghost.h"

#ifndef _WIN32
#include "player/dbus/dbusmessenger.h"
#endif

int main(int argc, char** argv) {
    tavrel::TavrelApplication app(argc, argv);
    tavrel::QtDialogHost dialogs;
    tavrel::SetDialogHost(&dialogs);
#ifndef _WIN32
    // Linux has no window messages: the players are reached on the user's session bus.
    tavrel::DBusMessenger messenger;
    tavrel::SetPlayerMessenger(&messenger);
#endif
    return tavrel::RunProgram();
}
