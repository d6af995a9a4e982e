/*
 * Wraps one sd-bus connection on which the watcher both asks the desktop about inhibitors and
 * answers other programs as a screen saver service. Incoming messages are dispatched from
 * process(), which runs the static callbacks with the SessionBus as their data. Those callbacks
 * change the inhibitor list, and inhibited() reads it afterwards together with the desktop's
 * answers. The questions to the desktop are blocking calls, made when inhibited() or hasOwner() is
 * called.
 */
#include "idle/session_bus.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstring>

namespace tolvani {
namespace {

constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
// Programs call either path; both are served.
constexpr const char* kScreenSaverPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

}  // namespace

std::unique_ptr<SessionBus> SessionBus::open() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  // make_unique cannot reach the private constructor.
  return std::unique_ptr<SessionBus>(new SessionBus(bus));
}

// The matches keep this as a plain pointer, so the object must stay at its address for as long as
// the bus is open. With no slot asked for, they live until the bus is released.
SessionBus::SessionBus(sd_bus* bus) : bus_(bus) {
  // The desktops' inhibitors announce their changes; the watcher looks again when they do.
  // No senders in the matches: a signal carries the unique name of its sender, which sd-bus
  // would compare with a well-known one and drop.
  sd_bus_match_signal(bus_, nullptr, nullptr, "/org/gnome/SessionManager",
                      "org.gnome.SessionManager", "InhibitorRemoved", onDesktopInhibitors, this);
  sd_bus_match_signal(bus_, nullptr, nullptr, "/org/freedesktop/PowerManagement/Inhibit",
                      "org.freedesktop.PowerManagement.Inhibit", "HasInhibitChanged",
                      onDesktopInhibitors, this);
}

// Replies still queued are sent before the connection closes.
SessionBus::~SessionBus() { sd_bus_flush_close_unref(bus_); }

int SessionBus::fd() const { return sd_bus_get_fd(bus_); }

short SessionBus::events() const {
  const int events = sd_bus_get_events(bus_);
  // On an error the wait still looks for input, and the failure is left for process() to report.
  return short(events < 0 ? POLLIN : events);
}

int SessionBus::process() {
  // sd_bus_process handles at most one message a call, so it is repeated until nothing is left. An
  // error counts as a closed bus even when messages were handled before it.
  int handled = 0, r;
  while ((r = sd_bus_process(bus_, nullptr)) > 0) handled = 1;
  return r < 0 ? -1 : handled;
}

// With no credentials asked for, this only finds out whether the name has an owner. A call that
// fails counts as no owner.
bool SessionBus::hasOwner(const char* name) const {
  return sd_bus_get_name_creds(bus_, name, 0, nullptr) >= 0;
}

bool SessionBus::serveScreenSaver(std::function<void()> activity) {
  activity_ = std::move(activity);
  // sd-bus keeps a pointer to the table instead of copying it, hence static.
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ss", "u", onInhibit, 0),
      SD_BUS_METHOD("UnInhibit", "u", "", onUnInhibit, 0),
      SD_BUS_METHOD("SimulateUserActivity", "", "", onActivity, 0),
      SD_BUS_METHOD("GetActive", "", "b", onGetActive, 0),
      SD_BUS_VTABLE_END,
  };
  // The objects are registered before the name is requested, so whoever finds the name owned by
  // the watcher also finds the methods.
  for (const char* path : kScreenSaverPaths) {
    if (sd_bus_add_object_vtable(bus_, nullptr, path, kScreenSaverName, vtable, this) < 0) {
      return false;
    }
  }
  // An inhibitor whose program has left the bus without UnInhibit goes with it.
  sd_bus_match_signal(bus_, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus", "NameOwnerChanged", onNameOwnerChanged, this);
  // No queueing: the name is the watcher's only when nobody holds it now.
  serving_ = sd_bus_request_name(bus_, kScreenSaverName, 0) >= 0;
  return serving_;
}

int SessionBus::onInhibit(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* self = static_cast<SessionBus*>(data);
  const char* application = nullptr;
  const char* reason = nullptr;
  if (const int r = sd_bus_message_read(message, "ss", &application, &reason); r < 0) return r;
  // The sender is the caller's unique bus name, such as :1.42, the same form that
  // onNameOwnerChanged gets when the program leaves. Two calls from one program give two cookies,
  // each to be released by itself.
  const uint32_t cookie = self->inhibitors_.add(sd_bus_message_get_sender(message));
  return sd_bus_reply_method_return(message, "u", cookie);
}

int SessionBus::onUnInhibit(sd_bus_message* message, void* data, sd_bus_error* error) {
  auto* self = static_cast<SessionBus*>(data);
  uint32_t cookie = 0;
  if (const int r = sd_bus_message_read(message, "u", &cookie); r < 0) return r;
  if (!self->inhibitors_.remove(cookie)) {
    // The negative result makes sd-bus send the error as the reply, for instance when a cookie is
    // released twice.
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "No inhibitor with cookie %u",
                             cookie);
  }
  return sd_bus_reply_method_return(message, "");
}

int SessionBus::onActivity(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* self = static_cast<SessionBus*>(data);
  if (self->activity_) self->activity_();
  return sd_bus_reply_method_return(message, "");
}

int SessionBus::onGetActive(sd_bus_message* message, void* data, sd_bus_error*) {
  // sd-bus takes a boolean argument as an int.
  return sd_bus_reply_method_return(message, "b",
                                    int(static_cast<SessionBus*>(data)->saverActive_));
}

int SessionBus::onNameOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* self = static_cast<SessionBus*>(data);
  const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
  // Inhibitors are kept by unique name, which starts with a colon, so changes of well-known names
  // do not matter here. An empty new owner means the connection is gone: (":1.42", ":1.42", "")
  // releases what :1.42 held.
  if (name[0] == ':' && newOwner[0] == '\0') {
    self->inhibitors_.removeOwner(name);
  }
  return 0;
}

int SessionBus::onDesktopInhibitors(sd_bus_message*, void*, sd_bus_error*) {
  // Only to wake the watcher's wait.
  return 0;
}

bool SessionBus::askBool(const char* service, const char* path, const char* interface,
                         const char* method, const uint32_t* argument) const {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r =
      argument ? sd_bus_call_method(bus_, service, path, interface, method, &error, &reply, "u",
                                    *argument)
               : sd_bus_call_method(bus_, service, path, interface, method, &error, &reply, "");
  // sd-bus writes a boolean as an int, so a bool would be too small. A failed call or a reply of
  // another type leaves 0, and the saver is then not held off.
  int answer = 0;
  if (r >= 0 && sd_bus_message_read(reply, "b", &answer) < 0) answer = 0;
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return answer != 0;
}

// The watcher's own list comes first since it needs no call on the bus. Each service is asked only
// when its name has an owner, because a call to an unowned name could make the bus start the
// service.
bool SessionBus::inhibited() const {
  if (!inhibitors_.empty()) return true;
  // GNOME's inhibitors of idleness (flag 8), as its portal and gnome-session keep them.
  const uint32_t idleFlag = 8;
  if (hasOwner("org.gnome.SessionManager") &&
      askBool("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
              "IsInhibited", &idleFlag)) {
    return true;
  }
  // KDE's, kept by its power management for org.freedesktop.ScreenSaver and the portal.
  return hasOwner("org.freedesktop.PowerManagement") &&
         askBool("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                 "org.freedesktop.PowerManagement.Inhibit", "HasInhibit", nullptr);
}

}  // namespace tolvani
