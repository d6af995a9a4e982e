/*
 * Reads a window's size and depth, and watches a window for changes, over Qt's xcb connection. The
 * watcher asks for the window's events, then sees them as a native event filter and turns those of
 * its own window into signals.
 */
#include "platform/x11/host_window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <optional>

#include "platform/x11/qt_connection.h"

namespace tolvani {

std::optional<X11WindowInfo> x11WindowInfo(unsigned long window) {
  xcb_connection_t* c = xcb::qtConnection();
  if (!c || window == 0) return std::nullopt;
  const xcb::Reply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), nullptr));
  if (!g) return std::nullopt;
  // The position is left out: the rectangle starts at 0, 0 whatever the window's place in its
  // parent.
  return X11WindowInfo{QRect(0, 0, g->width, g->height), g->depth};
}

unsigned long x11RootWindow() {
  xcb_connection_t* c = xcb::qtConnection();
  if (!c) return 0;
  return xcb::rootWindow(c);
}

X11HostWatcher::X11HostWatcher(unsigned long window, bool exposures, QObject* parent)
    : QObject(parent), window_(window) {
  xcb_connection_t* c = xcb::qtConnection();
  if (!c) return;
  std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  if (exposures) events |= XCB_EVENT_MASK_EXPOSURE;
  xcb::addToEventMask(c, xcb_window_t(window), events);
  xcb_flush(c);
  qGuiApp->installNativeEventFilter(this);
}

X11HostWatcher::~X11HostWatcher() {
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool X11HostWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client; without the mask, a sent ConfigureNotify
  // would read 150 instead of 22 and be missed.
  switch (event->response_type & 0x7F) {
    case XCB_DESTROY_NOTIFY:
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_) {
        emit hostDestroyed();
      }
      break;
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->window == window_) emit resized(QSize(e->width, e->height));
      break;
    }
    case XCB_EXPOSE: {
      const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
      // count tells how many exposures still follow, so a run of 2, 1, 0 emits once, at its end.
      if (e->window == window_ && e->count == 0) emit exposed();
      break;
    }
    default:
      break;
  }
  // False lets Qt handle the event too.
  return false;
}

}  // namespace tolvani
