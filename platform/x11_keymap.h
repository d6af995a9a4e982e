// What the keyboard map lets the keys do to a lock: with the XKB option grab:break_actions,
// Ctrl+Alt+KP_Divide makes the X server drop every grab and Ctrl+Alt+KP_Multiply kills the
// clients that hold them, whatever the grabbing program does.
#pragma once

#include <string>

namespace tolvani {

// The names of the grab-breaking actions that the keyboard map of the display binds to some
// key ("Ungrab", "ClsGrb"), separated by ", "; empty when there are none, or when the map
// cannot be read (then the grabs themselves fail or hold as usual).
std::string grabBreakingActions();

}  // namespace tolvani
