#include "platform/x11_keymap.h"

#include <QGuiApplication>
#include <array>
#include <cstring>

// After Qt: Xlib's macros (None, Bool, KeyPress) clash with Qt's names.
#include <X11/XKBlib.h>

namespace tolvani {
namespace {

// The XFree86 private actions of the server that undo grabs; their data is the name.
constexpr std::array<const char*, 2> kBreakingActions = {"Ungrab", "ClsGrb"};

}  // namespace

std::string grabBreakingActions() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11) return {};
  // A connection of its own: the map is read once, before the lock is taken.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  bool found[kBreakingActions.size()] = {};
  // The actions alone come without the key-symbol map they are counted by: all three, or
  // every key seems to have none.
  if (XkbDescPtr keymap =
          XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd)) {
    for (int key = keymap->min_key_code; key <= keymap->max_key_code; ++key) {
      const auto code = KeyCode(key);
      if (!XkbKeyHasActions(keymap, code)) continue;
      const int count = XkbKeyNumActions(keymap, code);
      const XkbAction* actions = XkbKeyActionsPtr(keymap, code);
      for (int i = 0; i < count; ++i) {
        if (actions[i].type != XkbSA_XFree86Private) continue;
        char name[XkbAnyActionDataSize + 1] = {};
        std::memcpy(name, actions[i].any.data, XkbAnyActionDataSize);
        for (std::size_t a = 0; a < kBreakingActions.size(); ++a) {
          if (std::strcmp(name, kBreakingActions[a]) == 0) found[a] = true;
        }
      }
    }
    XkbFreeKeyboard(keymap, 0, True);
  }
  XCloseDisplay(display);
  std::string names;
  for (std::size_t a = 0; a < kBreakingActions.size(); ++a) {
    if (!found[a]) continue;
    if (!names.empty()) names += ", ";
    names += kBreakingActions[a];
  }
  return names;
}

}  // namespace tolvani
