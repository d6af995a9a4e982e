/*
 * Looks up Qt's X connection afresh on each call; the pointer remains Qt's to close.
 */
#include "platform/x11/qt_connection.h"

#include <QGuiApplication>

namespace tolvani::xcb {

xcb_connection_t* qtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace tolvani::xcb
