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

}  // namespace tolvani
