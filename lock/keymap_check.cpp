/*
 * Looks through the server's keyboard map for keys whose action would drop or kill a grab, and
 * recognises the events after which that search must be repeated. The search opens XKB on the
 * connection, fetches the key actions alone and compares their names with a short table. Watching
 * relies on that opening, so the search has to run first on the same connection. The event code
 * that watching returns is what later events are tested against.
 */
#include "lock/keymap_check.h"

// The XKB header names a field after a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <cstring>

#include "platform/x11/xcb_helpers.h"

namespace tolvani {
namespace {

// The XFree86 private action of XKB; its data is the name of what the server does.
constexpr std::uint8_t kPrivateAction = 0x86;
constexpr std::array<const char*, 2> kBreakingActions = {"Ungrab", "ClsGrb"};

}  // namespace

std::string grabBreakingActions(xcb_connection_t* c) {
  const xcb::Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
      c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
  if (!use || !use->supported) return {};
  const xcb_setup_t* setup = xcb_get_setup(c);
  const std::uint8_t first = setup->min_keycode;
  // Keycodes start at 8 or above, so the widest range, 8 to 255, counts 248 and fits the byte.
  const auto count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
  const xcb::Reply<xcb_xkb_get_map_reply_t> map(xcb_xkb_get_map_reply(
      c,
      xcb_xkb_get_map(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_KEY_ACTIONS, 0, 0, 0, 0, 0,
                      first, count, 0, 0, 0, 0, 0, 0, 0, 0, 0),
      nullptr));
  if (!map) return {};
  xcb_xkb_get_map_map_t parts{};
  xcb_xkb_get_map_map_unpack(xcb_xkb_get_map_map(map.get()), map->nTypes, map->nKeySyms,
                             map->nKeyActions, map->totalActions, map->totalKeyBehaviors,
                             map->virtualMods, map->totalKeyExplicit, map->totalModMapKeys,
                             map->totalVModMapKeys, map->present, &parts);
  bool found[kBreakingActions.size()] = {};
  // Points into the reply, so map must outlive the loop; null when the reply carries no actions.
  const xcb_xkb_action_t* actions = parts.acts_rtrn_acts;
  for (int i = 0; actions && i < map->totalActions; ++i) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&actions[i]);
    if (bytes[0] != kPrivateAction) continue;
    // An action is a type byte and seven of data; the eighth byte here stays zero and ends the
    // name for strcmp.
    char name[8] = {};
    std::memcpy(name, bytes + 1, 7);
    for (std::size_t a = 0; a < kBreakingActions.size(); ++a) {
      if (std::strcmp(name, kBreakingActions[a]) == 0) found[a] = true;
    }
  }
  // Built in table order, each name once: ClsGrb on two keys and then Ungrab gives "Ungrab,
  // ClsGrb". The caller can thus compare two results as strings.
  std::string names;
  for (std::size_t a = 0; a < kBreakingActions.size(); ++a) {
    if (!found[a]) continue;
    if (!names.empty()) names += ", ";
    names += kBreakingActions[a];
  }
  return names;
}

int watchKeymap(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
  if (!xkb || !xkb->present) return -1;
  constexpr std::uint16_t kEvents =
      XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, kEvents, 0, kEvents, 0xff, 0xff, nullptr);
  return xkb->first_event;
}

bool keymapChanged(const xcb_generic_event_t* event, int xkbEvent) {
  // The top bit only marks an event sent by another client, so it is masked off.
  if (xkbEvent < 0 || (event->response_type & 0x7f) != xkbEvent) return false;
  // XKB's events share one code; the second byte says which it is.
  const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(event)[1];
  return kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY;
}

}  // namespace tolvani
