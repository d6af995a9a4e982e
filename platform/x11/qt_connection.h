// The X connection Qt opened, for the saver's windows; the rest of the xcb idioms are in
// xcb_helpers.h, free of Qt.
#pragma once

#include "platform/x11/xcb_helpers.h"

namespace tolvani::xcb {

// Qt's own connection to the X server; null off X11 or before the application exists.
xcb_connection_t* qtConnection();

}  // namespace tolvani::xcb
