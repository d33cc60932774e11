#include <QGuiApplication>
#include <memory>

#include "mainwindow/playersetting.h"
#include "mainwindow/program.h"
#include "platform/qt/application.h"
#include "platform/qtdialogs/dialoghost.h"
#include "player/messenger.h"

#ifndef _WIN32
#include <cstdio>
#include <string_view>

#include "version.h"

namespace {

constexpr const char* kHelp =
    "usage: tavrel [--help | --version]\n"
    "\n"
    "Opens Tavrel's window: a folder tree and, for the selected folder, a table of its MP3 files\n"
    "filled from their ID3v1 tags, which it hands to a running player (MPRIS players such as\n"
    "Audacious and VLC, or tavrel-peer). The window takes no other arguments.\n"
    "\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "Settings: tavrel.ini beside the program, or $XDG_CONFIG_HOME/tavrel/tavrel.ini where the\n"
    "program's folder cannot be written. See tavrel(1).\n"
    "\n"
    "Exit status: 0.\n";

// Answers --help and --version as the other two programs do, without a display; the first of
// them counts, and "--" ends the options. Any other argument is ignored, as the window ignores
// them all. Returns whether it answered.
bool AnswerWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (arg == "--version") {
            std::fputs("tavrel " TAVREL_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
    if (AnswerWithoutWindow(argc, argv)) return 0;
#endif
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
    // The system's carrier, made here alone. Which player to use may be named in the settings
    // file (read, never written); a player command waits for the player, so the window first
    // finishes drawing what is pending (a menu that just closed), taking no input meanwhile.
    const std::unique_ptr<tavrel::PlayerMessenger> messenger =
        tavrel::MakeSystemMessenger({tavrel::ConfiguredMprisPlayer, tavrel::DrawPendingWithoutInput});
    tavrel::SetPlayerMessenger(messenger.get());
    return tavrel::RunProgram();
}
