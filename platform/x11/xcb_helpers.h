// The xcb idioms the X11 code shares, the lock's and the idle watcher's included: replies and
// connections owned rather than freed by hand, the root window, events added to what this
// client already takes from a window, the keyboard grab. Qt-free: the lock links only xcb.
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

// Takes ownership of what xcb handed over (null stays null).
template <typename T>
Reply<T> reply(T* r) {
  return Reply<T>(r);
}

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// A connection of this client's own, closed when it goes.
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Connects to $DISPLAY; null when that fails. screenNumber receives the display's screen.
Connection connect(int* screenNumber = nullptr);

// The root window of the connection's screen of that number, or XCB_NONE.
xcb_window_t rootWindow(xcb_connection_t* c, int screenNumber = 0);

// Adds events to those this client takes from the window. Event masks are per client:
// adding leaves the owner's own selection alone, and replacing ours would take Qt's away.
void addToEventMask(xcb_connection_t* c, xcb_window_t window, std::uint32_t events);

// Takes the keyboard for the window, keys and pointer going on unfrozen; null when no
// answer came. ownerEvents: keys for this client's other windows go to them.
Reply<xcb_grab_keyboard_reply_t> grabKeyboard(xcb_connection_t* c, xcb_window_t window,
                                              bool ownerEvents);

}  // namespace tolvani::xcb
