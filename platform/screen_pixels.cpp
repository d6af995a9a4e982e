#include "platform/screen_pixels.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdlib>

namespace tolvani {

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

int deviceDpi(const QScreen* screen) {
  if (!screen) return 96;
  const double dpi = screen->logicalDotsPerInchY() * screen->devicePixelRatio();
  return dpi >= 1.0 ? int(std::lround(dpi)) : 96;
}

std::optional<QPoint> x11PointerInWindow(const QWidget* widget) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !widget) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  xcb_query_pointer_reply_t* r =
      xcb_query_pointer_reply(c, xcb_query_pointer(c, xcb_window_t(widget->winId())), nullptr);
  if (!r) return std::nullopt;
  const bool sameScreen = r->same_screen != 0;
  const QPoint p(r->win_x, r->win_y);
  std::free(r);
  if (!sameScreen) return std::nullopt;
  return p;
}

}  // namespace tolvani
