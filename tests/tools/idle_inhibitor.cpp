// A Wayland client that holds the session's idleness off as a video player does: a surface
// with a zwp_idle_inhibitor_v1, kept until its standard input ends. Prints "inhibiting" once
// the compositor has the inhibitor.
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "idle-inhibit-unstable-v1.h"
extern "C" {
#include "idle-inhibit-unstable-v1.c"
}

namespace {

struct Globals {
  wl_compositor* compositor = nullptr;
  zwp_idle_inhibit_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    globals->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, id, &wl_compositor_interface, 1));
  } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
    globals->manager = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, id, &zwp_idle_inhibit_manager_v1_interface, 1));
  }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener = {onGlobal, onGlobalRemove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  Globals globals;
  wl_registry_add_listener(wl_display_get_registry(display), &kListener, &globals);
  wl_display_roundtrip(display);
  if (!globals.compositor || !globals.manager) {
    std::fputs("no zwp_idle_inhibit_manager_v1\n", stderr);
    return 1;
  }
  wl_surface* surface = wl_compositor_create_surface(globals.compositor);
  zwp_idle_inhibit_manager_v1_create_inhibitor(globals.manager, surface);
  if (wl_display_roundtrip(display) < 0) return 1;
  std::puts("inhibiting");
  std::fflush(stdout);
  // Until the input ends; the compositor's events are read so that it never waits on us.
  pollfd fds[] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
  for (;;) {
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) return 1;
    if (fds[0].revents) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    if (fds[1].revents && wl_display_dispatch(display) < 0) return 1;
  }
  wl_display_disconnect(display);
  return 0;
}
