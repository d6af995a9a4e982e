// GNOME: mutter offers no Wayland idle protocol; its idle monitor on the session bus tells.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <string>

#include "idle/idle_source.h"
#include "idle/idle_text.h"
#include "idle/session_bus.h"

namespace tolvani {
namespace {

constexpr const char* kMonitor = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";

// GNOME's own wait, the idle-delay after which it blanks the screen.
std::optional<unsigned> gnomeIdleDelay() {
  for (const char* command : {"gsettings get org.gnome.desktop.session idle-delay 2>/dev/null",
                              "dconf read /org/gnome/desktop/session/idle-delay 2>/dev/null"}) {
    FILE* pipe = ::popen(command, "r");
    if (!pipe) continue;
    std::string text;
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
    if (const auto seconds = parseGnomeIdleDelay(text)) return seconds;
  }
  return std::nullopt;
}

class GnomeIdle final : public IdleSource {
 public:
  GnomeIdle(SessionBus& bus, unsigned seconds) : IdleSource(seconds), bus_(bus) {}

  ~GnomeIdle() override {
    sd_bus_slot_unref(watchSlot_);
    sd_bus_slot_unref(ownerSlot_);
  }

  bool start() {
    // No sender in the match: the signal comes from mutter's unique name, which sd-bus would
    // compare with the well-known one and drop.
    if (sd_bus_match_signal(bus_.get(), &watchSlot_, nullptr, kMonitorPath, kMonitor, "WatchFired",
                            onWatchFired, this) < 0 ||
        sd_bus_match_signal(bus_.get(), &ownerSlot_, "org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                            onOwnerChanged, this) < 0) {
      return false;
    }
    return addIdleWatch();
  }

  const char* name() const override { return kMonitor; }
  bool process(bool) override { return !gone_; }

 private:
  // The answer of a call that gives a watch: its id.
  static bool watchId(int status, sd_bus_message* reply, uint32_t* id) {
    const bool ok = status >= 0 && sd_bus_message_read(reply, "u", id) >= 0;
    sd_bus_message_unref(reply);
    return ok;
  }
  bool addIdleWatch() {
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus_.get(), kMonitor, kMonitorPath, kMonitor, "AddIdleWatch",
                                     nullptr, &reply, "t", uint64_t(seconds()) * 1000u);
    return watchId(r, reply, &idleWatch_);
  }
  bool addActiveWatch() {
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus_.get(), kMonitor, kMonitorPath, kMonitor,
                                     "AddUserActiveWatch", nullptr, &reply, "");
    return watchId(r, reply, &activeWatch_);
  }

  static int onWatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<GnomeIdle*>(data);
    uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) < 0) return 0;
    if (id == self->idleWatch_) {
      self->noticeIdle();
      // A user-active watch fires once, at the first input after it is added.
      self->addActiveWatch();
    } else if (id == self->activeWatch_) {
      self->activeWatch_ = 0;
      self->noticeActive();
    }
    return 0;
  }

  static int onOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) >= 0 &&
        std::string(name) == kMonitor && !*newOwner) {
      static_cast<GnomeIdle*>(data)->gone_ = true;
    }
    return 0;
  }

  SessionBus& bus_;
  sd_bus_slot* watchSlot_ = nullptr;
  sd_bus_slot* ownerSlot_ = nullptr;
  uint32_t idleWatch_ = 0;
  uint32_t activeWatch_ = 0;
  bool gone_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> openGnomeIdle(SessionBus& bus, std::optional<unsigned> seconds) {
  if (!bus.hasOwner(kMonitor)) return nullptr;
  if (!seconds) seconds = gnomeIdleDelay();
  auto source = std::make_unique<GnomeIdle>(bus, seconds.value_or(kDefaultIdleSeconds));
  if (!source->start()) return nullptr;
  return source;
}

}  // namespace tolvani
