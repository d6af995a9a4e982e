// The session bus, through sd-bus: the desktop's inhibitors, GNOME's idle monitor, and
// org.freedesktop.ScreenSaver served by the watcher where nobody else serves it.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "idle/inhibitors.h"

namespace tolvani {

class SessionBus {
 public:
  // Null without a session bus.
  static std::unique_ptr<SessionBus> open();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  sd_bus* get() const { return bus_; }
  int fd() const;
  // The poll events to wait for.
  short events() const;
  // Handles everything that has come: 1 when there was something, 0 when nothing, -1 when
  // the bus has closed.
  int process();

  bool hasOwner(const char* name) const;

  // Serves org.freedesktop.ScreenSaver when nobody else does; activity is called for
  // SimulateUserActivity. False when the name is taken.
  bool serveScreenSaver(std::function<void()> activity);
  bool servingScreenSaver() const { return serving_; }
  // What GetActive answers: whether the saver runs.
  void setSaverActive(bool active) { saverActive_ = active; }

  // Whether an inhibitor of the desktop holds the saver off now: GNOME's session manager,
  // KDE's power management, or the inhibitors held with the watcher. A change of them wakes
  // the watcher's wait, which then asks again.
  bool inhibited() const;

 private:
  explicit SessionBus(sd_bus* bus);
  static int onInhibit(sd_bus_message* message, void* data, sd_bus_error* error);
  static int onUnInhibit(sd_bus_message* message, void* data, sd_bus_error* error);
  static int onActivity(sd_bus_message* message, void* data, sd_bus_error* error);
  static int onGetActive(sd_bus_message* message, void* data, sd_bus_error* error);
  static int onNameOwnerChanged(sd_bus_message* message, void* data, sd_bus_error* error);
  static int onDesktopInhibitors(sd_bus_message* message, void* data, sd_bus_error* error);
  // The answer of a method without arguments, or with the one uint32 argument, that answers
  // a boolean; false when there is no answer.
  bool askBool(const char* service, const char* path, const char* interface, const char* method,
               const uint32_t* argument) const;

  sd_bus* bus_;
  bool serving_ = false;
  bool saverActive_ = false;
  InhibitorList inhibitors_;
  std::function<void()> activity_;
};

}  // namespace tolvani
