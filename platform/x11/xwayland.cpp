#include "platform/x11/xwayland.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace tolvani {
namespace {

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool onX11() { return connection() != nullptr; }

bool onXWayland() {
  if (!connection()) return false;
  // XWayland names its RandR outputs XWAYLAND0, XWAYLAND1 and so on.
  const QList<QScreen*> screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(), [](const QScreen* s) {
    return s->name().startsWith(QLatin1String("XWAYLAND"));
  });
}

}  // namespace tolvani
