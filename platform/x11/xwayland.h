// Which X server the application talks to, if any.
#pragma once

namespace tolvani {

// Whether the application runs on X11.
bool onX11();
// Whether that X server is XWayland, inside a Wayland compositor, which decides the focus of
// an override-redirect window itself and takes back any focus a client sets.
bool onXWayland();

}  // namespace tolvani
