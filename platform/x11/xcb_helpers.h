// The xcb idioms the saver's X11 code shares: the connection Qt opened, replies owned rather
// than freed by hand, and events added to what this client already takes from a window.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tolvani::xcb {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};

// A reply, an event or an error from xcb, which the caller owns and must free.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Qt's own connection to the X server; null off X11 or before the application exists.
xcb_connection_t* qtConnection();

// The root window of the connection's first screen, or XCB_NONE.
xcb_window_t rootWindow(xcb_connection_t* c);

// Adds events to those this client takes from the window. Event masks are per client:
// adding leaves the owner's own selection alone, and replacing ours would take Qt's away.
void addToEventMask(xcb_connection_t* c, xcb_window_t window, std::uint32_t events);

}  // namespace tolvani::xcb
