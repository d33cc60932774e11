// The menu bar as the platform's: F10, or Alt pressed and let go alone, activates it with its
// first title highlighted, and the same key again leaves it; a highlighted title shows whether or
// not its menu is open.
#pragma once

#include <QMenuBar>

namespace tavrel {

// Gives `bar` the platform's keys and look for as long as it lives.
void GivePlatformMenuBarKeys(QMenuBar* bar);

}  // namespace tavrel
