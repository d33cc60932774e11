/*
 * Holds the carrier in one global pointer, read afresh at each lookup; while null, a do-nothing
 * carrier answers.
 */
#include "player/messenger.h"

namespace tavrel {

namespace {

PlayerMessenger& DefaultMessenger() {
    static NoPlayerMessenger messenger;
    return messenger;
}

PlayerMessenger* g_installed = nullptr;

}  // namespace

PlayerMessenger& Messenger() { return g_installed ? *g_installed : DefaultMessenger(); }

// Keeps the reference, so EndBurst reaches the carrier that began the burst even if another is
// installed meanwhile.
MessengerBurst::MessengerBurst() : messenger_(Messenger()) { messenger_.BeginBurst(); }

MessengerBurst::~MessengerBurst() { messenger_.EndBurst(); }

PlayerMessenger* SetPlayerMessenger(PlayerMessenger* messenger) {
    PlayerMessenger* previous = g_installed;
    g_installed = messenger;
    return previous;
}

}  // namespace tavrel
