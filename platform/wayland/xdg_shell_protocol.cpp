// The interfaces of xdg-shell, from the code wayland-scanner made of its XML. The header comes
// first: its extern "C" declarations give the definitions below C linkage.
#include "wayland/xdg_shell.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// WL_PRIVATE asks for hidden symbols, which a declaration seen before cannot take.
#pragma GCC diagnostic ignored "-Wattributes"
extern "C" {
#include "wayland/xdg_shell.c"
}
#pragma GCC diagnostic pop
