#include "platform/x11/focus.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

namespace tolvani {
namespace {

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

void takeX11Focus(QWidget* widget) {
  xcb_connection_t* c = connection();
  if (!c || !widget) return;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(widget->winId()), XCB_CURRENT_TIME);
  xcb_flush(c);
}

bool grabX11Keyboard(QWidget* widget) {
  xcb_connection_t* c = connection();
  if (!c || !widget) return false;
  xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
      c,
      xcb_grab_keyboard(c, 1, xcb_window_t(widget->winId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                        XCB_GRAB_MODE_ASYNC),
      nullptr);
  const bool grabbed = r && r->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(r);
  return grabbed;
}

}  // namespace tolvani
