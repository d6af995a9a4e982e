// A Wayland client for the idle watcher's tests.
//   wayland_client inhibit   holds the session's idleness off as a video player does: a
//                            surface with a zwp_idle_inhibitor_v1, kept until standard input
//                            ends; prints "inhibiting" once the compositor has it.
//   wayland_client key       types one key (a, evdev code 30) through KWin's
//                            org_kde_kwin_fake_input, as input from the user.
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "fake-input.h"
#include "idle-inhibit-unstable-v1.h"
extern "C" {
#include "fake-input.c"
#include "idle-inhibit-unstable-v1.c"
}

namespace {

struct Globals {
  wl_compositor* compositor = nullptr;
  zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
  org_kde_kwin_fake_input* fakeInput = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t id, const char* interface,
              uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    globals->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, id, &wl_compositor_interface, 1));
  } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
    globals->inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, id, &zwp_idle_inhibit_manager_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    globals->fakeInput = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, id, &org_kde_kwin_fake_input_interface, 4));
  }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener = {onGlobal, onGlobalRemove};

int inhibit(wl_display* display, const Globals& globals) {
  if (!globals.compositor || !globals.inhibitManager) {
    std::fputs("no zwp_idle_inhibit_manager_v1\n", stderr);
    return 1;
  }
  wl_surface* surface = wl_compositor_create_surface(globals.compositor);
  zwp_idle_inhibit_manager_v1_create_inhibitor(globals.inhibitManager, surface);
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
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
    }
    if (fds[1].revents && wl_display_dispatch(display) < 0) return 1;
  }
}

int key(wl_display* display, const Globals& globals) {
  if (!globals.fakeInput) {
    std::fputs("no org_kde_kwin_fake_input version 4\n", stderr);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(globals.fakeInput, "wayland_client", "end-to-end test");
  org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, 30, 1);
  org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, 30, 0);
  return wl_display_roundtrip(display) < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool inhibitMode = argc == 2 && std::strcmp(argv[1], "inhibit") == 0;
  if (!inhibitMode && !(argc == 2 && std::strcmp(argv[1], "key") == 0)) {
    std::fputs("usage: wayland_client inhibit|key\n", stderr);
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  Globals globals;
  wl_registry_add_listener(wl_display_get_registry(display), &kListener, &globals);
  wl_display_roundtrip(display);
  const int status = inhibitMode ? inhibit(display, globals) : key(display, globals);
  wl_display_disconnect(display);
  return status;
}
