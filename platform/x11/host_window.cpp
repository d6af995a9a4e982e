#include "platform/x11/host_window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <optional>

namespace tolvani {
namespace {

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

std::optional<X11WindowInfo> x11WindowInfo(unsigned long window) {
  xcb_connection_t* c = connection();
  if (!c || window == 0) return std::nullopt;
  xcb_get_geometry_reply_t* g =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), nullptr);
  if (!g) return std::nullopt;
  X11WindowInfo info{QRect(0, 0, g->width, g->height), g->depth};
  std::free(g);
  return info;
}

unsigned long x11RootWindow() {
  xcb_connection_t* c = connection();
  if (!c) return 0;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  return it.rem ? it.data->root : 0;
}

X11HostWatcher::X11HostWatcher(unsigned long window, bool exposures, QObject* parent)
    : QObject(parent), window_(window) {
  xcb_connection_t* c = connection();
  if (!c) return;
  // Event masks are per client: adding ours leaves the owner's own selection alone.
  xcb_get_window_attributes_reply_t* attrs = xcb_get_window_attributes_reply(
      c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
  std::uint32_t mask = (attrs ? attrs->your_event_mask : 0u) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  if (exposures) mask |= XCB_EVENT_MASK_EXPOSURE;
  std::free(attrs);
  xcb_change_window_attributes(c, xcb_window_t(window), XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  qGuiApp->installNativeEventFilter(this);
}

X11HostWatcher::~X11HostWatcher() {
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool X11HostWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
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
      if (e->window == window_ && e->count == 0) emit exposed();
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace tolvani
