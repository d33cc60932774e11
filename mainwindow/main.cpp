#include "mainwindow/program.h"
#include "platform/qt/application.h"
#include "platform/qt/dialoghost.h"

int main(int argc, char** argv) {
    tavrel::TavrelApplication app(argc, argv);
    tavrel::QtDialogHost dialogs;
    tavrel::SetDialogHost(&dialogs);
    return tavrel::RunProgram();
}
