// A Wayland client for the idle watcher's tests.
//   wayland_client inhibit   holds the session's idleness off as a video player does: a
//                            surface with a zwp_idle_inhibitor_v1, kept until standard input
//                            ends; prints "inhibiting" once the compositor has it.
//   wayland_client inhibit window
//                            the same on a small mapped window: KWin honours an inhibitor
//                            only on a window that shows.
//   wayland_client backdrop  a magenta full-screen window on every output, a colour the show
//                            never draws, until standard input ends; prints "shown" once
//                            they are drawn. What the saver leaves uncovered shows.
//   wayland_client key       types one key (a, evdev code 30) through KWin's
//                            org_kde_kwin_fake_input, as input from the user.
//   wayland_client move      moves the pointer (three motions) through the same protocol.
//   wayland_client handed COMMAND [ARGUMENT...]
//                            runs the command with a connection to the compositor handed
//                            over (WAYLAND_SOCKET), as a compositor starts a client of its
//                            own, and WAYLAND_DISPLAY naming no compositor.
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake-input.h"
#include "idle-inhibit-unstable-v1.h"
#include "xdg-shell.h"
extern "C" {
#include "fake-input.c"
#include "idle-inhibit-unstable-v1.c"
#include "xdg-shell.c"
}

namespace {

struct Globals {
  wl_compositor* compositor = nullptr;
  zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
  org_kde_kwin_fake_input* fakeInput = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  std::vector<wl_output*> outputs;
};

void onPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kBaseListener = {onPing};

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
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, id, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    globals->wmBase =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, id, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(globals->wmBase, &kBaseListener, nullptr);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    globals->outputs.push_back(
        static_cast<wl_output*>(wl_registry_bind(registry, id, &wl_output_interface, 1)));
  }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener = {onGlobal, onGlobalRemove};

// A toplevel window of one colour, drawn at the size the compositor asks for (full screen on
// output when one is given).
struct Window {
  const Globals* globals = nullptr;
  uint32_t colour = 0;
  wl_surface* surface = nullptr;
  int width = 0;
  int height = 0;
  bool drawn = false;
};

bool draw(Window* window) {
  const int width = window->width > 0 ? window->width : 64;
  const int height = window->height > 0 ? window->height : 64;
  const int stride = width * 4;
  const int size = stride * height;
  const int fd = memfd_create("window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) < 0) return false;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return false;
  auto* words = static_cast<uint32_t*>(pixels);
  for (int i = 0; i < width * height; ++i) words[i] = window->colour;
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(window->globals->shm, fd, size);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(window->surface, buffer, 0, 0);
  wl_surface_damage(window->surface, 0, 0, width, height);
  wl_surface_commit(window->surface);
  window->drawn = true;
  return true;
}

void onToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto* window = static_cast<Window*>(data);
  window->width = width;
  window->height = height;
}
void onToplevelClose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener kToplevelListener = {onToplevelConfigure, onToplevelClose};

void onSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  draw(static_cast<Window*>(data));
}
const xdg_surface_listener kSurfaceListener = {onSurfaceConfigure};

void openWindow(Window* window, wl_output* fullscreenOn) {
  window->surface = wl_compositor_create_surface(window->globals->compositor);
  xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(window->globals->wmBase, window->surface);
  xdg_surface_add_listener(shellSurface, &kSurfaceListener, window);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
  xdg_toplevel_add_listener(toplevel, &kToplevelListener, window);
  xdg_toplevel_set_title(toplevel, "wayland_client");
  if (fullscreenOn) xdg_toplevel_set_fullscreen(toplevel, fullscreenOn);
  wl_surface_commit(window->surface);
}

bool hasWindows(const Globals& globals) {
  if (globals.compositor && globals.shm && globals.wmBase) return true;
  std::fputs("no xdg_wm_base\n", stderr);
  return false;
}

// Until the input ends; the compositor's events are read so that it never waits on us.
int holdUntilInputEnds(wl_display* display) {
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

int inhibit(wl_display* display, const Globals& globals, bool onWindow) {
  if (!globals.compositor || !globals.inhibitManager) {
    std::fputs("no zwp_idle_inhibit_manager_v1\n", stderr);
    return 1;
  }
  if (onWindow && !hasWindows(globals)) return 1;
  Window window{&globals, 0xff202020};
  if (onWindow) {
    openWindow(&window, nullptr);
  } else {
    window.surface = wl_compositor_create_surface(globals.compositor);
  }
  zwp_idle_inhibit_manager_v1_create_inhibitor(globals.inhibitManager, window.surface);
  while (onWindow && !window.drawn) {
    if (wl_display_dispatch(display) < 0) return 1;
  }
  if (wl_display_roundtrip(display) < 0) return 1;
  std::puts("inhibiting");
  std::fflush(stdout);
  return holdUntilInputEnds(display);
}

int backdrop(wl_display* display, const Globals& globals) {
  if (!hasWindows(globals)) return 1;
  std::vector<Window> windows(globals.outputs.size(), Window{&globals, 0xffff00ff});
  for (size_t i = 0; i < windows.size(); ++i) openWindow(&windows[i], globals.outputs[i]);
  auto allDrawn = [&] {
    for (const Window& w : windows) {
      if (!w.drawn) return false;
    }
    return true;
  };
  while (!allDrawn()) {
    if (wl_display_dispatch(display) < 0) return 1;
  }
  if (wl_display_roundtrip(display) < 0) return 1;
  std::puts("shown");
  std::fflush(stdout);
  return holdUntilInputEnds(display);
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

// The first motion only brings the pointer in; the ones after it move it.
int move(wl_display* display, const Globals& globals) {
  if (!globals.fakeInput) {
    std::fputs("no org_kde_kwin_fake_input version 4\n", stderr);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(globals.fakeInput, "wayland_client", "end-to-end test");
  for (int i = 0; i < 3; ++i) {
    org_kde_kwin_fake_input_pointer_motion(globals.fakeInput, wl_fixed_from_int(5),
                                           wl_fixed_from_int(3));
    if (wl_display_roundtrip(display) < 0) return 1;
  }
  return 0;
}

int handed(char** command) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!dir || !name) return 1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", dir, name);
  // Without close-on-exec: the command inherits it.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("wayland_client handed");
    return 1;
  }
  setenv("WAYLAND_SOCKET", std::to_string(fd).c_str(), 1);
  setenv("WAYLAND_DISPLAY", "no-such-compositor", 1);
  execv(command[0], command);
  std::perror("wayland_client handed");
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc >= 2 ? argv[1] : "";
  if (argc >= 3 && !std::strcmp(mode, "handed")) return handed(argv + 2);
  const bool onWindow = argc == 3 && std::strcmp(argv[2], "window") == 0;
  const bool known =
      (argc == 2 && (!std::strcmp(mode, "inhibit") || !std::strcmp(mode, "key") ||
                     !std::strcmp(mode, "move") || !std::strcmp(mode, "backdrop"))) ||
      (onWindow && !std::strcmp(mode, "inhibit"));
  if (!known) {
    std::fputs("usage: wayland_client inhibit [window]|backdrop|key|move|handed COMMAND...\n",
               stderr);
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  Globals globals;
  wl_registry_add_listener(wl_display_get_registry(display), &kListener, &globals);
  wl_display_roundtrip(display);
  const int status = !std::strcmp(mode, "inhibit")    ? inhibit(display, globals, onWindow)
                     : !std::strcmp(mode, "backdrop") ? backdrop(display, globals)
                     : !std::strcmp(mode, "move")     ? move(display, globals)
                                                      : key(display, globals);
  wl_display_disconnect(display);
  return status;
}
