// One start of either the program's window (settings with an empty root) or a bare Qt main
// window, ending as soon as the window has been shown. bench/mainwindow/startup.sh runs both many
// times and compares.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstring>

#include "mainwindow/tavrelfrm.h"
#include "platform/qt/application.h"

int main(int argc, char** argv) {
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    tavrel::TavrelApplication app(argc, argv);
    QMainWindow* window = bare ? new QMainWindow() : new tavrel::TfrmMain();
    if (bare) window->resize(800, 570);
    window->show();
    // Leave once the first show has been handled and painted.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    const int rc = QApplication::exec();
    delete window;
    return rc;
}
