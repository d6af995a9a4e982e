#include "lock/lock_screen.h"

#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/x11/xcb_helpers.h"

namespace tolvani {
namespace {

using xcb::reply;

// Our own code next to X's grab statuses, for a grab that got no answer.
constexpr int kNoReply = -2;

constexpr std::uint32_t kCoverEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                       XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_EXPOSURE;

void raise(xcb_connection_t* c, xcb_window_t window) {
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

bool viewable(xcb_connection_t* c, xcb_window_t window) {
  auto attrs =
      reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Takes away a shape another client gave the window: an empty bounding shape makes it
// transparent, an empty input shape lets clicks through.
void unshape(xcb_connection_t* c, xcb_window_t window, int width, int height) {
  auto extents =
      reply(xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, window), nullptr));
  if (extents && (extents->bounding_shaped || extents->clip_shaped)) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_CLIP, window, 0, 0, XCB_NONE);
  }
  // The input region has no flag of its own: unshaped, it is the whole window.
  auto input = reply(xcb_shape_get_rectangles_reply(
      c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr));
  if (!input) return;
  const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(input.get());
  const bool whole = xcb_shape_get_rectangles_rectangles_length(input.get()) == 1 && r[0].x <= 0 &&
                     r[0].y <= 0 && r[0].x + int(r[0].width) >= width &&
                     r[0].y + int(r[0].height) >= height;
  if (!whole) xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
}

int grabKeyboard(xcb_connection_t* c, xcb_window_t window) {
  const auto r = xcb::grabKeyboard(c, window, false);
  return r ? r->status : kNoReply;
}

int grabPointer(xcb_connection_t* c, xcb_window_t window, xcb_cursor_t cursor) {
  const std::uint16_t mask =
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  auto r = reply(xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 0, window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                       cursor, XCB_CURRENT_TIME),
      nullptr));
  return r ? r->status : kNoReply;
}

using Rect = LockScreen::Rect;

// Moves and sizes the window to want unless it is there already.
void placeAt(xcb_connection_t* c, xcb_window_t window, const Rect& want) {
  auto g = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!g || Rect{g->x, g->y, g->width, g->height} == want) return;
  const std::uint32_t v[] = {std::uint32_t(want.x), std::uint32_t(want.y),
                             std::uint32_t(want.width), std::uint32_t(want.height)};
  xcb_configure_window(c, window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       v);
}

Rect rootRect(xcb_connection_t* c, xcb_window_t root) {
  auto g = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
  return g ? Rect{0, 0, g->width, g->height} : Rect{};
}

// The primary RandR monitor of the root (the first one without a primary), or the whole root.
Rect primaryMonitor(xcb_connection_t* c, xcb_window_t root) {
  const Rect whole = rootRect(c, root);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (!randr || !randr->present) return whole;
  auto monitors =
      reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
  if (!monitors) return whole;
  std::optional<Rect> first;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const Rect r{it.data->x, it.data->y, it.data->width, it.data->height};
    if (r.width <= 0 || r.height <= 0) continue;
    if (it.data->primary) return r;
    if (!first) first = r;
  }
  return first.value_or(whole);
}

}  // namespace

LockScreen::LockScreen(xcb_connection_t* c) : c_(c) {
  xcb_prefetch_extension_data(c, &xcb_composite_id);
  xcb_prefetch_extension_data(c, &xcb_shape_id);
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  xcb_prefetch_extension_data(c, &xcb_res_id);
  if (const auto* e = xcb_get_extension_data(c, &xcb_composite_id); e && e->present) {
    auto v =
        reply(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 3), nullptr));
    composite_ = v && (v->major_version > 0 || v->minor_version >= 3);
  }
  if (const auto* e = xcb_get_extension_data(c, &xcb_shape_id); e && e->present) {
    shapeEvent_ = e->first_event;
  }
  if (const auto* e = xcb_get_extension_data(c, &xcb_randr_id); e && e->present) {
    auto v = reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (v) randrEvent_ = e->first_event;
  }
  if (const auto* e = xcb_get_extension_data(c, &xcb_res_id); e && e->present) {
    auto v = reply(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    xres_ = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  constexpr char kPidName[] = "_NET_WM_PID";
  if (auto a = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kPidName - 1, kPidName),
                                           nullptr))) {
    pidAtom_ = a->atom;
  }
  int screenNumber = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    Cover cover;
    cover.root = it.data->root;
    cover.parent = it.data->root;
    cover.blackPixel = it.data->black_pixel;
    covers_.push_back(cover);
    ++screenNumber;
  }
  // The default screen is the one DISPLAY names.
  const char* display = std::getenv("DISPLAY");
  const char* dot = display ? std::strrchr(display, '.') : nullptr;
  const char* colon = display ? std::strrchr(display, ':') : nullptr;
  if (dot && colon && dot > colon) {
    const std::size_t n = std::size_t(std::atoi(dot + 1));
    if (n < covers_.size()) main_ = n;
  }
}

LockScreen::~LockScreen() = default;

void LockScreen::cover() {
  if (covers_.empty()) return;
  // Nothing to see of the pointer over the covers.
  const xcb_window_t root = covers_[main_].root;
  const xcb_pixmap_t empty = xcb_generate_id(c_);
  xcb_create_pixmap(c_, 1, empty, root, 1, 1);
  blankCursor_ = xcb_generate_id(c_);
  xcb_create_cursor(c_, blankCursor_, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
  xcb_free_pixmap(c_, empty);
  for (Cover& cover : covers_) {
    if (composite_) {
      takeOverlay(cover);
    }
    // The root's own size (RandR) and everything that happens to its children.
    xcb::addToEventMask(c_, cover.root,
                        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    if (randrEvent_ >= 0) {
      xcb_randr_select_input(c_, cover.root,
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    if (cover.parent != cover.root) makeUnder(cover);
    makeCover(cover);
  }
  makeShowWindow();
  xcb_flush(c_);
}

void LockScreen::takeOverlay(Cover& cover) {
  auto overlay = reply(xcb_composite_get_overlay_window_reply(
      c_, xcb_composite_get_overlay_window(c_, cover.root), nullptr));
  if (!overlay) return;
  cover.parent = overlay->overlay_win;
  // Black where the cover is not (yet), and told of whatever happens inside.
  xcb_change_window_attributes(c_, cover.parent, XCB_CW_BACK_PIXEL, &cover.blackPixel);
  xcb_clear_area(c_, 0, cover.parent, 0, 0, 0, 0);
  xcb::addToEventMask(c_, cover.parent,
                      XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

void LockScreen::nameCover(xcb_window_t window) {
  // A name and a process, for whoever looks at the windows (a test, xwininfo).
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 1,
                      " ");
  if (pidAtom_) {
    const std::uint32_t pid = std::uint32_t(::getpid());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, pidAtom_, XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
  }
  // Told of a new shape.
  if (shapeEvent_ >= 0) xcb_shape_select_input(c_, window, 1);
}

void LockScreen::makeCover(Cover& cover) {
  const Rect r = rootRect(c_, cover.root);
  cover.width = std::max(r.width, 1);
  cover.height = std::max(r.height, 1);
  cover.window = xcb_generate_id(c_);
  const std::uint32_t values[] = {cover.blackPixel, 1, kCoverEvents, blankCursor_};
  xcb_create_window(
      c_, XCB_COPY_FROM_PARENT, cover.window, cover.parent, 0, 0,
      std::uint16_t(std::max(r.width, 1)), std::uint16_t(std::max(r.height, 1)), 0,
      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
  nameCover(cover.window);
  xcb_map_window(c_, cover.window);
}

void LockScreen::remakeCover(std::size_t index) {
  // Destroyed by another client: a new one in its place, and the show's window (and the
  // prompt's) went with it.
  makeCover(covers_[index]);
  if (index != main_) return;
  if (promptWindow_) promptWindowLost_ = true;
  promptWindow_ = 0;
  makeShowWindow();
}

void LockScreen::makeUnder(Cover& cover) {
  const Rect r = rootRect(c_, cover.root);
  cover.under = xcb_generate_id(c_);
  // Its events come through the root's: no mask of its own, or each would come twice.
  const std::uint32_t values[] = {cover.blackPixel, 1, blankCursor_};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, cover.under, cover.root, 0, 0,
                    std::uint16_t(std::max(r.width, 1)), std::uint16_t(std::max(r.height, 1)), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_CURSOR, values);
  nameCover(cover.under);
  // Mapped last among the root's children, so on top of them.
  xcb_map_window(c_, cover.under);
}

void LockScreen::checkUnder(Cover& cover) {
  if (!cover.under) return;
  auto attrs = reply(
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, cover.under), nullptr));
  if (!attrs) {
    makeUnder(cover);
    return;
  }
  if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) xcb_map_window(c_, cover.under);
  restore(cover.under, cover.root, rootRect(c_, cover.root));
  auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, cover.under), nullptr));
  if (!tree) return;
  // Nothing of the lock's goes inside it: whatever is there is another client's.
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    xcb_destroy_window(c_, children[i]);
  }
  auto siblings = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, cover.root), nullptr));
  if (!siblings) return;
  const xcb_window_t* top = xcb_query_tree_children(siblings.get());
  const int count = xcb_query_tree_children_length(siblings.get());
  if (count > 0 && top[count - 1] != cover.under) raise(c_, cover.under);
}

void LockScreen::makeShowWindow() {
  const Cover& cover = covers_[main_];
  const Rect r = primaryMonitor(c_, cover.root);
  show_ = xcb_generate_id(c_);
  // No events: the grabs bring the input to the cover. Black until the show draws.
  const std::uint32_t values[] = {cover.blackPixel};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, show_, cover.window, std::int16_t(r.x),
                    std::int16_t(r.y), std::uint16_t(std::max(r.width, 1)),
                    std::uint16_t(std::max(r.height, 1)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
  xcb_map_window(c_, show_);
  if (promptWindow_) raise(c_, promptWindow_);
  showRemade_ = true;
}

bool LockScreen::takeShowRemade() { return std::exchange(showRemade_, false); }

void LockScreen::clearShow() {
  if (show_) xcb_clear_area(c_, 0, show_, 0, 0, 0, 0);
  xcb_flush(c_);
}

xcb_window_t LockScreen::promptParent() const {
  return covers_.empty() ? XCB_NONE : covers_[main_].window;
}

void LockScreen::setPromptWindow(xcb_window_t window) {
  promptWindow_ = window;
  needsCheck_ = true;
}

void LockScreen::clearPrompt() {
  promptPid_ = -1;
  promptWindow_ = 0;
  makers_.clear();
  promptWindowLost_ = false;
  needsCheck_ = true;
}

bool LockScreen::takePromptWindowLost() { return std::exchange(promptWindowLost_, false); }

bool LockScreen::grab() {
  if (covers_.empty()) return false;
  const xcb_window_t window = covers_[main_].window;
  if (!keyboard_) {
    keyboardStatus_ = grabKeyboard(c_, window);
    keyboard_ = keyboardStatus_ == XCB_GRAB_STATUS_SUCCESS;
  }
  if (!pointer_) {
    pointerStatus_ = grabPointer(c_, window, blankCursor_);
    pointer_ = pointerStatus_ == XCB_GRAB_STATUS_SUCCESS;
  }
  return grabbed();
}

void LockScreen::release() {
  xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
  xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
  keyboard_ = pointer_ = holding_ = false;
  for (const Cover& cover : covers_) {
    xcb_destroy_window(c_, cover.window);
    if (cover.under) xcb_destroy_window(c_, cover.under);
    if (cover.parent != cover.root) xcb_composite_release_overlay_window(c_, cover.root);
  }
  xcb_flush(c_);
}

xcb::Reply<xcb_generic_event_t> LockScreen::nextEvent() {
  if (deferred_.empty()) return reply(xcb_poll_for_event(c_));
  xcb::Reply<xcb_generic_event_t> event = std::move(deferred_.front());
  deferred_.pop_front();
  return event;
}

void LockScreen::answerQueued() {
  bool any = false;
  while (auto event = reply(xcb_poll_for_queued_event(c_))) {
    // Input is only looked at later, in its turn.
    const int type = event->response_type & 0x7f;
    if (type == XCB_UNMAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY || type == XCB_DESTROY_NOTIFY) {
      handle(event.get());
      any = true;
    }
    deferred_.push_back(std::move(event));
  }
  if (any) xcb_flush(c_);
}

std::optional<InputEvent> LockScreen::handle(const xcb_generic_event_t* event) {
  const int type = event->response_type & 0x7f;
  switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
      return InputEvent{type == XCB_KEY_PRESS ? InputKind::KeyPress : InputKind::KeyRelease,
                        e->detail, e->root_x, e->root_y, e->state};
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
      return InputEvent{
          type == XCB_BUTTON_PRESS ? InputKind::ButtonPress : InputKind::ButtonRelease, e->detail,
          e->root_x, e->root_y, e->state};
    }
    case XCB_MOTION_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      return InputEvent{InputKind::Motion, 0, e->root_x, e->root_y, e->state};
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (promptWindow_ && e->window == promptWindow_) {
        promptWindow_ = 0;
        promptWindowLost_ = true;
      }
      // Made anew at once: the overlay window (the server makes a new one for the asking) and
      // the cover in it.
      for (std::size_t i = 0; i < covers_.size(); ++i) {
        Cover& cover = covers_[i];
        if (cover.under && e->window == cover.under) {
          makeUnder(cover);
          xcb_flush(c_);
          continue;
        }
        const bool overlay = cover.parent != cover.root && e->window == cover.parent;
        if (!overlay && e->window != cover.window) continue;
        if (overlay) takeOverlay(cover);
        remakeCover(i);
        xcb_flush(c_);
      }
      needsCheck_ = true;
      return std::nullopt;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      // Moved, resized or lowered: put back at once, before the whole check, which takes many
      // round trips.
      for (const Cover& cover : covers_) {
        if (cover.under && e->window == cover.under) {
          if (e->x != 0 || e->y != 0 || e->width != cover.width || e->height != cover.height) {
            const std::uint32_t v[] = {0, 0, std::uint32_t(cover.width),
                                       std::uint32_t(cover.height)};
            xcb_configure_window(c_, e->window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 v);
          }
          // Lowered or not, to the top: a raise that changes nothing is reported to nobody.
          raise(c_, e->window);
          continue;
        }
        if (e->window != cover.window &&
            (e->window != cover.parent || cover.parent == cover.root)) {
          continue;
        }
        if (e->x != 0 || e->y != 0 || e->width != cover.width || e->height != cover.height) {
          const std::uint32_t v[] = {0, 0, std::uint32_t(cover.width), std::uint32_t(cover.height)};
          xcb_configure_window(c_, e->window,
                               XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                   XCB_CONFIG_WINDOW_HEIGHT,
                               v);
        }
        if (e->window == cover.parent) {
          const std::uint32_t above = XCB_STACK_MODE_ABOVE;
          // A raise that changes nothing is reported to nobody: no endless round of these.
          xcb_configure_window(c_, e->window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
      }
      needsCheck_ = true;
      return std::nullopt;
    }
    case XCB_UNMAP_NOTIFY: {
      // Mapped again at once, before the whole check.
      const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
      for (const Cover& cover : covers_) {
        if (e->window == cover.window || (cover.under && e->window == cover.under) ||
            (e->window == cover.parent && cover.parent != cover.root)) {
          xcb_map_window(c_, e->window);
        }
      }
      needsCheck_ = true;
      return std::nullopt;
    }
    case 0:
      // An error: a window that another client destroyed under a request of ours, say.
      needsCheck_ = true;
      return std::nullopt;
    default:
      // Whatever else comes may have changed the screen (a map, a restack, a new shape, a new
      // monitor, the focus gone elsewhere): it is cheaper to look than to tell them apart.
      needsCheck_ = true;
      return std::nullopt;
  }
}

bool LockScreen::madeHere(xcb_window_t window) const {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool LockScreen::madeBy(xcb_window_t window, pid_t pid) {
  if (pid <= 0 || !xres_) return false;
  for (const auto& [w, p] : makers_) {
    if (w == window) return p == pid;
  }
  // The server knows the process of the client that made it, which no client can feign.
  xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto ids =
      reply(xcb_res_query_client_ids_reply(c_, xcb_res_query_client_ids(c_, 1, &wanted), nullptr));
  pid_t maker = -1;
  for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); ids && it.rem;
       xcb_res_client_id_value_next(&it)) {
    if (it.data->spec.mask == XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID &&
        xcb_res_client_id_value_value_length(it.data) >= 1) {
      maker = pid_t(*xcb_res_client_id_value_value(it.data));
    }
  }
  if (makers_.size() > 256) makers_.clear();
  makers_.emplace_back(window, maker);
  return maker == pid;
}

bool LockScreen::promptOwns(xcb_window_t window) {
  // Before the prompt names its window it is known by its maker.
  return (promptWindow_ && window == promptWindow_) || madeBy(window, promptPid_);
}

void LockScreen::keepOnlyWindowsOf(xcb_window_t window, pid_t pid) {
  if (std::find(watched_.begin(), watched_.end(), window) == watched_.end()) {
    if (watched_.size() > 256) watched_.clear();
    watched_.push_back(window);
    xcb::addToEventMask(c_, window, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  }
  auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) {
    if (madeBy(children[i], pid)) {
      keepOnlyWindowsOf(children[i], pid);
    } else {
      // Another client's window inside the show or the prompt would show its pixels there.
      xcb_destroy_window(c_, children[i]);
    }
  }
}

void LockScreen::restore(xcb_window_t window, xcb_window_t parent, const Rect& want) {
  // Moved into another window (one never mapped hides it): back where it belongs.
  if (auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
      tree && tree->parent != parent) {
    xcb_reparent_window(c_, window, parent, std::int16_t(want.x), std::int16_t(want.y));
  }
  placeAt(c_, window, want);
  if (shapeEvent_ >= 0) unshape(c_, window, want.width, want.height);
}

void LockScreen::checkCover(std::size_t index) {
  Cover& cover = covers_[index];
  if (cover.parent != cover.root) {
    auto overlay = reply(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, cover.parent), nullptr));
    if (!overlay) {
      // Another client destroyed the overlay window, and the cover in it: the server makes a
      // new one for the asking.
      takeOverlay(cover);
    } else {
      if (overlay->map_state != XCB_MAP_STATE_VIEWABLE) xcb_map_window(c_, cover.parent);
      restore(cover.parent, cover.root, rootRect(c_, cover.root));
    }
    // The root's list of children leaves the overlay out, so where another client stacked it
    // cannot be seen: it is raised at every check.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, cover.parent, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  }
  auto attrs = reply(
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, cover.window), nullptr));
  if (!attrs) {
    remakeCover(index);
  } else if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) {
    xcb_map_window(c_, cover.window);
  }
  answerQueued();
  const Rect whole = rootRect(c_, cover.root);
  cover.width = whole.width;
  cover.height = whole.height;
  if (auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, cover.window), nullptr))) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    bool showThere = false;
    int showAt = -1;
    int promptAt = -1;
    for (int i = 0; i < count; ++i) {
      const xcb_window_t child = children[i];
      if (child == show_) {
        showThere = true;
        showAt = i;
      } else if (madeHere(child)) {
        // A show window of ours that is no longer the show's.
        xcb_destroy_window(c_, child);
      } else if (index == main_ && promptOwns(child)) {
        if (child == promptWindow_) promptAt = i;
      } else {
        // Another client's window inside the cover would show its pixels there (a false
        // prompt, say): it goes.
        xcb_destroy_window(c_, child);
      }
    }
    if (index == main_) {
      if (!showThere) {
        if (show_) xcb_destroy_window(c_, show_);
        makeShowWindow();
      } else {
        placeAt(c_, show_, primaryMonitor(c_, cover.root));
        if (!viewable(c_, show_)) xcb_map_window(c_, show_);
      }
      // The prompt above the show, and mapped again should another client unmap it.
      if (promptWindow_ && promptAt >= 0 && promptAt < showAt) raise(c_, promptWindow_);
      if (promptWindow_ && promptAt >= 0) {
        auto pa = reply(xcb_get_window_attributes_reply(
            c_, xcb_get_window_attributes(c_, promptWindow_), nullptr));
        if (pa && pa->map_state == XCB_MAP_STATE_UNMAPPED) xcb_map_window(c_, promptWindow_);
        keepOnlyWindowsOf(promptWindow_, promptPid_);
      }
      if (show_) keepOnlyWindowsOf(show_, showPid_);
    }
  }
  answerQueued();
  restore(cover.window, cover.parent, whole);
  answerQueued();
  // Topmost among the windows that show anything, in the overlay as on the root.
  if (auto siblings = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, cover.parent), nullptr))) {
    const xcb_window_t* children = xcb_query_tree_children(siblings.get());
    const int count = xcb_query_tree_children_length(siblings.get());
    bool above = false;
    bool lowered = false;
    for (int i = 0; i < count && !lowered; ++i) {
      if (children[i] == cover.window) {
        above = true;
        continue;
      }
      if (!above) continue;
      auto a = reply(
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr));
      lowered =
          a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    }
    if (lowered) raise(c_, cover.window);
  }
}

void LockScreen::check() {
  needsCheck_ = false;
  for (std::size_t i = 0; i < covers_.size(); ++i) {
    checkUnder(covers_[i]);
    answerQueued();
    checkCover(i);
    answerQueued();
  }
  takeFocus();
  xcb_flush(c_);
  if (holding_) {
    // Taken again whatever X says we hold: an unmap may have ended a grab unnoticed.
    keyboard_ = pointer_ = false;
    grab();
  }
  xcb_flush(c_);
}

void LockScreen::takeFocus() {
  if (covers_.empty()) return;
  const xcb_window_t want = promptWindow_ ? promptWindow_ : covers_[main_].window;
  auto focus = reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  if (focus && focus->focus == want) return;
  if (promptWindow_ && !viewable(c_, promptWindow_)) return;
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, want, XCB_CURRENT_TIME);
}

void LockScreen::notePointerHome() {
  if (covers_.empty()) return;
  auto p = reply(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, covers_[main_].root), nullptr));
  if (p) {
    homeX_ = p->root_x;
    homeY_ = p->root_y;
  }
}

void LockScreen::warpPointerHome() {
  if (covers_.empty() || homeX_ < 0) return;
  xcb_warp_pointer(c_, XCB_NONE, covers_[main_].root, 0, 0, 0, 0, std::int16_t(homeX_),
                   std::int16_t(homeY_));
  xcb_flush(c_);
}

}  // namespace tolvani
