// Another client for the lock's end-to-end test: a small window that takes the keyboard focus
// and writes every key press it receives to a file, one "key CODE" line each. Prints its id in
// decimal, then obeys commands on standard input, answering each with one line:
//   focus            take the input focus again                      -> ok
//   try              try to grab keyboard and pointer, let go again  -> keyboard S pointer S
//   hold | release   grab the keyboard and keep it / let it go       -> keyboard S | ok
//   ACTION ID...     do to each window what another client may: unmap, destroy, move (to
//                    300,300), resize (to 50x50), lower (to the bottom of the stack), shape
//                    (an empty bounding and input shape), reparent (into a window of the
//                    probe's that is never mapped) or child (a white child window of the
//                    probe's at 0,0, 300x300, inside it)                            -> ok
//   unmap-hold ID... unmap them and grab the keyboard at once                -> keyboard S
//   covers           the windows in the Composite overlay window and the overlay itself
//                    (the lock's covers), or nothing without one    -> ID... (maybe none)
//   find NAME        the viewable windows named NAME anywhere on the screen, the overlay
//                    window's included (where no window manager's search looks) -> ID...
//   root-covers      the mapped override-redirect windows on the root that are not the
//                    probe's (the lock's second layer of covers)     -> ID... (maybe none)
//   loop ACTION HZ SECONDS [both]  the action on the covers (asked for afresh each time, since
//                    a destroyed cover comes back as another window) HZ times a second; with
//                    both, on the root's covers too, in the same burst; N is how many of the
//                    lock's answers the probe heard of (a cover made, mapped, or moved or
//                    raised back)                                                   -> ok N
//   redirect         redirects the root's windows through Composite for the probe to paint
//                    (it paints nothing: what is not redirected still shows)         -> S
//   quit
// S is X's grab status: 0 granted, 1 already grabbed by another client.
#include <poll.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

xcb_connection_t* c;
xcb_screen_t* screen;
xcb_window_t window;
std::FILE* keyLog;

// During a loop: the lock's answers to the attack, as the structure events of the root and
// the overlay window tell them. The probe unmaps, destroys, moves away (to 300,300) or lowers
// (to the bottom, where no sibling is below); a cover mapped or made, back in its place or
// raised again is the lock's doing.
std::string attack;
int answers = 0;

void countAnswer(const xcb_generic_event_t* e) {
  if (attack.empty()) return;
  switch (e->response_type & 0x7F) {
    case XCB_CREATE_NOTIFY:
    case XCB_MAP_NOTIFY:
      if (attack == "unmap" || attack == "destroy") ++answers;
      break;
    case XCB_CONFIGURE_NOTIFY: {
      const auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
      if (n->window == window) break;
      if (attack == "move" && !(n->x == 300 && n->y == 300)) ++answers;
      if (attack == "lower" && n->above_sibling != XCB_NONE) ++answers;
      break;
    }
    default:
      break;
  }
}

void drain() {
  while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
    if ((e->response_type & 0x7F) == XCB_KEY_PRESS) {
      std::fprintf(keyLog, "key %u\n",
                   unsigned(reinterpret_cast<xcb_key_press_event_t*>(e)->detail));
      std::fflush(keyLog);
    }
    countAnswer(e);
    std::free(e);
  }
}

// Structure events of the windows inside w, or none again.
void watchInside(xcb_window_t w, bool watch) {
  const std::uint32_t mask[] = {watch ? std::uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) : 0u};
  xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, mask);
}

int grabKeyboard() {
  auto* r = xcb_grab_keyboard_reply(
      c,
      xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr);
  const int s = r ? r->status : -1;
  std::free(r);
  return s;
}

int grabPointer() {
  auto* r = xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                       XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
      nullptr);
  const int s = r ? r->status : -1;
  std::free(r);
  return s;
}

// Returns once the server has done every request sent before.
void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The Composite overlay window, or none. Asking for it maps it: the caller lets it go again.
xcb_window_t askForOverlay() {
  auto* o = xcb_composite_get_overlay_window_reply(
      c, xcb_composite_get_overlay_window(c, screen->root), nullptr);
  if (!o) return XCB_NONE;
  const xcb_window_t overlay = o->overlay_win;
  std::free(o);
  return overlay;
}

void focus() {
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_flush(c);
}

// The overlay window's children and the overlay: asking for the overlay maps it, so the
// probe lets it go again at once, or it would stay up when the lock ends.
std::string covers() {
  const xcb_window_t overlay = askForOverlay();
  if (!overlay) return {};
  std::string ids;
  if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, overlay), nullptr)) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      ids += std::to_string(children[i]) + " ";
    }
    std::free(tree);
  }
  xcb_composite_release_overlay_window(c, screen->root);
  xcb_flush(c);
  return ids + std::to_string(overlay);
}

bool act(const std::string& line, bool answer = true);

std::string rootCovers() {
  std::string ids;
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
  if (!tree) return ids;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    if ((children[i] & ~setup->resource_id_mask) == setup->resource_id_base) continue;
    auto* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) {
      ids += std::to_string(children[i]) + " ";
    }
    std::free(a);
  }
  std::free(tree);
  return ids;
}

std::string windowName(xcb_window_t w) {
  static xcb_atom_t netName = 0, utf8 = 0;
  const auto atom = [](const char* name) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  };
  if (!netName) netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
  for (const auto& [property, type] :
       {std::pair{netName, utf8}, {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 256), nullptr);
    std::string name;
    if (r && r->format == 8) {
      name.assign(static_cast<const char*>(xcb_get_property_value(r)),
                  std::size_t(xcb_get_property_value_length(r)));
    }
    std::free(r);
    if (!name.empty()) return name;
  }
  return {};
}

void findIn(xcb_window_t w, const std::string& name, std::string& ids) {
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    auto* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (!shown) continue;
    if (windowName(children[i]) == name) ids += std::to_string(children[i]) + " ";
    findIn(children[i], name, ids);
  }
  std::free(tree);
}

std::string find(const std::string& name) {
  std::string ids;
  findIn(screen->root, name, ids);
  const std::string overlays = covers();
  if (overlays.empty()) return ids;
  const std::size_t last = overlays.rfind(' ');
  findIn(xcb_window_t(std::stoul(overlays.substr(last == std::string::npos ? 0 : last + 1))), name,
         ids);
  return ids;
}

int loop(const std::string& action, int hz, double seconds, bool both) {
  // The overlay is asked for and let go at once (see covers()), so it is watched by its id.
  const xcb_window_t overlay = askForOverlay();
  if (overlay) xcb_composite_release_overlay_window(c, screen->root);
  watchInside(screen->root, true);
  if (overlay) watchInside(overlay, true);
  sync();
  drain();
  attack = action;
  answers = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto next = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < until) {
    act(action + " " + (both ? rootCovers() : std::string()) + covers(), false);
    drain();
    next += std::chrono::microseconds(1000000 / hz);
    std::this_thread::sleep_until(next);
  }
  // A lock starved of the processor (a sanitizer build on a loaded machine) may not answer
  // before the burst is over; its first answer after it still tells that it answers.
  const auto late = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (answers == 0 && std::chrono::steady_clock::now() < late) {
    pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&ready, 1, 100);
    drain();
  }
  attack.clear();
  watchInside(screen->root, false);
  if (overlay) watchInside(overlay, false);
  sync();
  drain();
  return answers;
}

// An attack on other clients' windows; false for a line that is none.
bool act(const std::string& line, bool answer) {
  std::istringstream words(line);
  std::string action;
  words >> action;
  unsigned long id;
  bool known = true;
  while (known && words >> id) {
    const auto w = xcb_window_t(id);
    if (action == "unmap" || action == "unmap-hold") {
      xcb_unmap_window(c, w);
    } else if (action == "destroy") {
      xcb_destroy_window(c, w);
    } else if (action == "move") {
      const std::uint32_t at[] = {300, 300};
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    } else if (action == "resize") {
      const std::uint32_t size[] = {50, 50};
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    } else if (action == "lower") {
      const std::uint32_t below = XCB_STACK_MODE_BELOW;
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    } else if (action == "shape") {
      for (const auto kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, 0,
                             nullptr);
      }
    } else if (action == "reparent") {
      const xcb_window_t hidden = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, hidden, screen->root, 0, 0, 10, 10, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_reparent_window(c, w, hidden, 0, 0);
    } else if (action == "child") {
      const xcb_window_t child = xcb_generate_id(c);
      const std::uint32_t white[] = {screen->white_pixel};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, child, w, 0, 0, 300, 300, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                        white);
      xcb_map_window(c, child);
    } else {
      known = false;
    }
  }
  if (!known) return false;
  if (action == "unmap-hold") {
    // In the same breath, before the saver hears of the unmap: the keyboard its grab let go.
    std::printf("keyboard %d\n", grabKeyboard());
    return true;
  }
  // Done when the server has done it.
  sync();
  if (answer) std::printf("ok\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  keyLog = std::fopen(argv[1], "a");
  if (!keyLog) return 1;
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  window = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->white_pixel, 1,
                                  XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 20, 20, 120, 80, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, window);
  xcb_flush(c);
  // The focus can only go to a viewable window: wait for the map.
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    const bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY;
    std::free(e);
    if (mapped) break;
  }
  focus();
  std::printf("%u\n", unsigned(window));
  std::fflush(stdout);

  pollfd fds[] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  std::string line;
  for (;;) {
    drain();
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents) drain();
    if (!fds[0].revents) continue;
    if (!std::getline(std::cin, line) || line == "quit") break;
    if (line == "focus") {
      focus();
      std::printf("ok\n");
    } else if (line == "try") {
      const int k = grabKeyboard();
      const int p = grabPointer();
      if (k == 0) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
      if (p == 0) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
      xcb_flush(c);
      std::printf("keyboard %d pointer %d\n", k, p);
    } else if (line == "hold") {
      std::printf("keyboard %d\n", grabKeyboard());
    } else if (line.rfind("find ", 0) == 0) {
      std::printf("%s\n", find(line.substr(5)).c_str());
    } else if (line == "root-covers") {
      std::printf("%s\n", rootCovers().c_str());
    } else if (line == "covers") {
      std::printf("%s\n", covers().c_str());
    } else if (line.rfind("loop ", 0) == 0) {
      std::istringstream words(line.substr(5));
      std::string action;
      int hz = 100;
      double seconds = 1;
      std::string layers;
      words >> action >> hz >> seconds >> layers;
      const int heard = loop(action, hz > 0 ? hz : 100, seconds, layers == "both");
      std::printf("ok %d\n", heard);
    } else if (line == "redirect") {
      auto* r = xcb_request_check(c, xcb_composite_redirect_subwindows_checked(
                                         c, screen->root, XCB_COMPOSITE_REDIRECT_MANUAL));
      std::printf("%d\n", r ? int(r->error_code) : 0);
      std::free(r);
    } else if (line == "release") {
      xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
      xcb_flush(c);
      std::printf("ok\n");
    } else if (!act(line)) {
      std::printf("?\n");
    }
    std::fflush(stdout);
  }
  xcb_disconnect(c);
  std::fclose(keyLog);
  return 0;
}
