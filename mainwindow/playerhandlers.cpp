// The player commands of the menu, the toolbar and a double click on the table.
#include "mainwindow/tavrelfrm.h"
#include "player/player.h"

namespace tavrel {

void TfrmMain::mnPlayOnceClick(QObject* Sender) {
    mnuClearListClick(Sender);
    mnuAddListClick(Sender);
    PlayerPlay();
}

void TfrmMain::mnuClearListClick(QObject*) { PlayerClearList(); }

void TfrmMain::mnuAddListClick(QObject*) {
    if (!FilePathList) return;
    const auto owner = static_cast<WindowHandle>(winId());
    // Selected rows in the table's current order; each finds its file through its item data.
    for (TListItem* row = RightView->Selected(); row != nullptr; row = RightView->GetNextSelected(row)) {
        const auto index = static_cast<std::size_t>(row->Data());
        if (index < FilePathList->size()) PlayerAddFile(owner, (*FilePathList)[index]);
    }
}

void TfrmMain::RightViewDblClick(QObject* Sender) { mnuAddListClick(Sender); }
void TfrmMain::mnuPlayClick(QObject*) { PlayerPlay(); }
void TfrmMain::mnuPauseClick(QObject*) { PlayerPause(); }
void TfrmMain::mnuStopClick(QObject*) { PlayerStop(); }
void TfrmMain::mnuNextClick(QObject*) { PlayerNext(); }
void TfrmMain::mnuPrevClick(QObject*) { PlayerPrev(); }

}  // namespace tavrel
