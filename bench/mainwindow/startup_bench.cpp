// One start of either the program (its start sequence, settings with an empty root) or a bare Qt
// main window that sets the same Japanese font and shows one line in it, ending as soon as the
// window has been painted for the first time. bench/mainwindow/startup.sh runs both many times and
// compares.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstring>

#include "mainwindow/program.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/qt/application.h"

namespace {

// Ends the run once a main window has painted.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<QMainWindow*>(watched) && !done_) {
            done_ = true;
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    int qtArgc = 1;
    tavrel::TavrelApplication app(qtArgc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    if (!bare) return tavrel::RunProgram();
    QMainWindow window;
    window.setFont(tavrel::TfrmMain::WindowFont());
    window.setCentralWidget(new QLabel(QStringLiteral("ファイルリストの表示中...")));
    window.resize(800, 570);
    window.show();
    return QApplication::exec();
}
