/*
 * Keeps one process-wide pointer to the installed carrier and falls back to a platform default,
 * built on first use, while it is null. A burst binds its carrier once, so begin and end reach the
 * same object.
 */
#include "player/messenger.h"

#ifdef _WIN32
#include "player/win32messenger.h"
#endif

namespace tavrel {

namespace {

PlayerMessenger& DefaultMessenger() {
#ifdef _WIN32
    static Win32Messenger messenger;
#else
    static NoPlayerMessenger messenger;
#endif
    return messenger;
}

PlayerMessenger* g_installed = nullptr;

}  // namespace

PlayerMessenger& Messenger() { return g_installed ? *g_installed : DefaultMessenger(); }

MessengerBurst::MessengerBurst() : messenger_(Messenger()) { messenger_.BeginBurst(); }

MessengerBurst::~MessengerBurst() { messenger_.EndBurst(); }

PlayerMessenger* SetPlayerMessenger(PlayerMessenger* messenger) {
    PlayerMessenger* previous = g_installed;
    g_installed = messenger;
    return previous;
}

}  // namespace tavrel
