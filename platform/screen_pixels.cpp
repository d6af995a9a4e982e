/*
 * Reports a screen's dpi and the pointer's place, both in device pixels, the pointer through the
 * xcb connection that Qt itself uses.
 */
#include "platform/screen_pixels.h"

#include <xcb/xcb.h>

#include <QScreen>
#include <QWidget>
#include <cmath>

#include "platform/x11/qt_connection.h"

namespace tolvani {

int deviceDpi(const QScreen* screen) {
  if (!screen) return 96;
  // A logical 96 at a ratio of 2 gives 192; a product below 1 falls back to 96.
  const double dpi = screen->logicalDotsPerInchY() * screen->devicePixelRatio();
  return dpi >= 1.0 ? int(std::lround(dpi)) : 96;
}

std::optional<QPoint> x11PointerInWindow(const QWidget* widget) {
  xcb_connection_t* c = xcb::qtConnection();
  if (!c || !widget) return std::nullopt;
  const xcb::Reply<xcb_query_pointer_reply_t> r(
      xcb_query_pointer_reply(c, xcb_query_pointer(c, xcb_window_t(widget->winId())), nullptr));
  if (!r || !r->same_screen) return std::nullopt;
  return QPoint(r->win_x, r->win_y);
}

}  // namespace tolvani
