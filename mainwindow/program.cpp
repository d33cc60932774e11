#include "mainwindow/program.h"

#include <QApplication>

#include "mainwindow/endrequests.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"

namespace tavrel {

TfrmMain* frmMain = nullptr;

int RunProgram() {
    try {
        LoadQtTranslations();
        SetApplicationTitle(ProgramText(texts::kApplicationTitle));
        QApplication::setWindowIcon(TfrmMain::Picture("tavrel"));
        frmMain = new TfrmMain();
        frmMain->show();
        // A logout or a closed terminal from here on is met as the close box.
        const EndRequests endRequests;
        QApplication::exec();
    } catch (...) {
        ShowCurrentException();
    }
    delete frmMain;
    frmMain = nullptr;
    return 0;
}

}  // namespace tavrel
