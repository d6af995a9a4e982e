// Keys of the keyboard map that make the X server let go of every grab, or kill the client
// that holds them (XKB's grab:break_actions): a lock that holds its grabs on such a map could
// be opened from the keyboard.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace tolvani {

// The names of the grab-breaking actions the map has ("Ungrab", "ClsGrb"), comma-separated;
// empty when none, or when the server has no XKB (then no key has such actions).
std::string grabBreakingActions(xcb_connection_t* c);

// Asks XKB to tell of a new keyboard or a changed map; the extension's event code, or -1
// without XKB.
int watchKeymap(xcb_connection_t* c);
// Whether the event tells of a new keyboard or a changed map.
bool keymapChanged(const xcb_generic_event_t* event, int xkbEvent);

}  // namespace tolvani
