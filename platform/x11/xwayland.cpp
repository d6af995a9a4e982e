#include "platform/x11/xwayland.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/x11/qt_connection.h"

namespace tolvani {

bool onX11() { return xcb::qtConnection() != nullptr; }

bool onXWayland() {
  if (!xcb::qtConnection()) return false;
  // XWayland names its RandR outputs XWAYLAND0, XWAYLAND1 and so on.
  const QList<QScreen*> screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(), [](const QScreen* s) {
    return s->name().startsWith(QLatin1String("XWAYLAND"));
  });
}

}  // namespace tolvani
