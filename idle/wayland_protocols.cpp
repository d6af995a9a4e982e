// The interfaces of the idle protocols, from the code wayland-scanner made of their XML. The
// headers come first: their extern "C" declarations give the definitions below C linkage.
#include "idle/ext_idle_notify_v1.h"
#include "idle/kde_idle.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// WL_PRIVATE asks for hidden symbols, which a declaration seen before cannot take.
#pragma GCC diagnostic ignored "-Wattributes"
extern "C" {
#include "idle/ext_idle_notify_v1.c"
#include "idle/kde_idle.c"
}
#pragma GCC diagnostic pop
