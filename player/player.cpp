#include "player/player.h"

namespace tavrel {

namespace {

struct WindowMessage {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// Sends `toWinamp` to a running Winamp; without one, `toScmpx` (when given) to a running SCMPX.
void SendCommand(const WindowMessage& toWinamp, const WindowMessage* toScmpx) {
    PlayerMessenger& messenger = Messenger();
    if (WindowHandle winamp = messenger.FindWindowByClass(WinampClassName)) {
        messenger.SendMessageWithTimeout(winamp, toWinamp.message, toWinamp.wParam, toWinamp.lParam);
        return;
    }
    if (!toScmpx) return;
    if (WindowHandle scmpx = messenger.FindWindowByClass(ScmpxClassName)) {
        messenger.SendMessageWithTimeout(scmpx, toScmpx->message, toScmpx->wParam, toScmpx->lParam);
    }
}

void SendCommand(const WindowMessage& toWinamp, const WindowMessage& toScmpx) {
    SendCommand(toWinamp, &toScmpx);
}

}  // namespace

void PlayerPlay() { SendCommand({kWmCommand, kWinampPlay, 0}, {kWmUser, 0, kUserPlay}); }

void PlayerPause() { SendCommand({kWmCommand, kWinampPause, 0}, {kWmLButtonUp, 0, kScmpxPausePoint}); }

void PlayerStop() { SendCommand({kWmCommand, kWinampStop, 0}, {kWmCommand, kScmpxStop, 0}); }

void PlayerNext() { SendCommand({kWmCommand, kWinampNext, 0}, nullptr); }

void PlayerPrev() { SendCommand({kWmCommand, kWinampPrevious, 0}, nullptr); }

void PlayerClearList() { SendCommand({kWmUser, 0, kUserClearList}, {kWmUser, 0, kUserClearList}); }

void PlayerAddFile(WindowHandle owner, const std::string& path) {
    PlayerMessenger& messenger = Messenger();
    if (WindowHandle winamp = messenger.FindWindowByClass(WinampClassName)) {
        // The record counts the terminating zero, which c_str() provides.
        messenger.SendCopyData(winamp, 0, kCopyDataAddFile, path.c_str(),
                               static_cast<std::uint32_t>(path.size() + 1));
        return;
    }
    if (WindowHandle scmpx = messenger.FindWindowByClass(ScmpxClassName)) {
        // One message per byte and one for the terminating zero; a lost byte does not stop the rest.
        for (unsigned char byte : path) {
            messenger.SendMessageWithTimeout(scmpx, kWmUser, ScmpxByteParam(byte), kUserAddByte);
        }
        messenger.SendMessageWithTimeout(scmpx, kWmUser, 0, kUserAddByte);
        return;
    }
    messenger.ShellOpen(owner, path);
}

}  // namespace tavrel
