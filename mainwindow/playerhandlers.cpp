// The player commands of the menu, the toolbar and a double click on the table.
#include "mainwindow/tavrelfrm.h"
#include "platform/text/programtexts.h"
#include "player/player.h"

namespace tavrel {

namespace {

// A command that sends the player a run of messages (a selection, a cleared playlist) says so on
// the status line while it runs, and the carrier may keep the player it found for the whole run.
// The text that was there before (a listing under way) comes back after.
class PlayerBurst {
public:
    explicit PlayerBurst(TfrmMain& window) : window_(window), before_(window.StatusText()) {
        window_.SetStatusText(QString::fromUtf8(texts::kUpdatingPlaylist));
    }
    ~PlayerBurst() { window_.SetStatusText(before_); }
    PlayerBurst(const PlayerBurst&) = delete;
    PlayerBurst& operator=(const PlayerBurst&) = delete;

private:
    TfrmMain& window_;
    QString before_;
    MessengerBurst burst_;
};

}  // namespace

void TfrmMain::mnPlayOnceClick(QObject* Sender) {
    PlayerBurst burst(*this);
    mnuClearListClick(Sender);
    mnuAddListClick(Sender);
    PlayerPlay();
}

void TfrmMain::mnuClearListClick(QObject*) {
    PlayerBurst burst(*this);
    PlayerClearList();
}

void TfrmMain::mnuAddListClick(QObject*) {
    if (!FilePathList) return;
    PlayerBurst burst(*this);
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
