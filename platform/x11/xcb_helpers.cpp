/*
 * Small wrappers round xcb requests; those that need an answer block for it, while the event mask
 * change stays queued until the caller flushes.
 */
#include "platform/x11/xcb_helpers.h"

namespace tolvani::xcb {

Connection connect(int* screenNumber) {
  Connection c(xcb_connect(nullptr, screenNumber));
  // xcb hands back a connection object even when it failed; it must still be disconnected.
  if (xcb_connection_has_error(c.get())) c.reset();
  return c;
}

xcb_window_t rootWindow(xcb_connection_t* c, int screenNumber) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Stops when the screens run out: number 2 on a one-screen display leaves rem at 0, giving
  // XCB_NONE.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  return it.rem ? it.data->root : XCB_NONE;
}

void addToEventMask(xcb_connection_t* c, xcb_window_t window, std::uint32_t events) {
  const Reply<xcb_get_window_attributes_reply_t> attrs(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  // Without a reply the old mask counts as 0, leaving just the new events.
  const std::uint32_t mask = (attrs ? attrs->your_event_mask : 0u) | events;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

Reply<xcb_grab_keyboard_reply_t> grabKeyboard(xcb_connection_t* c, xcb_window_t window,
                                              bool ownerEvents) {
  // A reply alone does not mean success: its status tells whether the grab was granted.
  return reply(
      xcb_grab_keyboard_reply(c,
                              xcb_grab_keyboard(c, ownerEvents ? 1 : 0, window, XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                              nullptr));
}

}  // namespace tolvani::xcb
