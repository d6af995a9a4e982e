/*
 * Sets the X input focus to a widget's window or grabs the keyboard for it, over Qt's own xcb
 * connection.
 */
#include "platform/x11/focus.h"

#include <xcb/xcb.h>

#include <QWidget>

#include "platform/x11/qt_connection.h"

namespace tolvani {

void takeX11Focus(QWidget* widget) {
  xcb_connection_t* c = xcb::qtConnection();
  if (!c || !widget) return;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(widget->winId()), XCB_CURRENT_TIME);
  xcb_flush(c);
}

bool grabX11Keyboard(QWidget* widget) {
  xcb_connection_t* c = xcb::qtConnection();
  if (!c || !widget) return false;
  const auto r = xcb::grabKeyboard(c, xcb_window_t(widget->winId()), true);
  // No reply counts as a failure, like any status other than success.
  return r && r->status == XCB_GRAB_STATUS_SUCCESS;
}

}  // namespace tolvani
