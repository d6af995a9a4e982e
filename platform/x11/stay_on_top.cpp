#include "platform/x11/stay_on_top.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "platform/x11/qt_connection.h"

namespace tolvani {

X11StayOnTop::X11StayOnTop(QWidget* widget, Over over)
    : QObject(widget), widget_(widget), over_(over) {
  xcb_connection_t* c = xcb::qtConnection();
  if (!c) return;
  xcb::addToEventMask(c, xcb::rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  xcb_flush(c);
  qGuiApp->installNativeEventFilter(this);
  installed_ = true;
}

X11StayOnTop::~X11StayOnTop() {
  if (installed_ && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool X11StayOnTop::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !widget_->isVisible()) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t type = event->response_type & 0x7F;
  xcb_window_t other = XCB_NONE;
  if (type == XCB_MAP_NOTIFY) {
    other = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
  } else if (type == XCB_CONFIGURE_NOTIFY) {
    other = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
  } else {
    return false;
  }
  // Over other programs, our own windows (the saver's, a cover of another screen) never
  // count, or two of them would raise each other forever. Over every window, only the
  // widget's own restacking is left out: raising it reports only its own window.
  const bool raise = over_ == Over::OtherPrograms ? !QWidget::find(WId(other))
                                                  : other != xcb_window_t(widget_->winId());
  if (raise) {
    QTimer::singleShot(0, widget_, [w = widget_] { w->raise(); });
  }
  return false;
}

}  // namespace tolvani
