// Where the watcher learns that the session is idle: the X server, the Wayland compositor or
// GNOME's idle monitor. Each tells it (no polling); the watcher waits on the source's file
// descriptor, or on the session bus for GNOME's.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tolvani {

class SessionBus;

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  IdleSource(const IdleSource&) = delete;
  IdleSource& operator=(const IdleSource&) = delete;

  // For messages: which idle notice this is.
  virtual const char* name() const = 0;
  // The wait in seconds that the source was set up with.
  unsigned seconds() const { return seconds_; }
  // The descriptor to wait on, or -1 when the notices come through the session bus.
  virtual int fd() const { return -1; }
  // Just before the wait: sends what is queued.
  virtual void prepare() {}
  // After the wait (readable: whether fd() has input): reads the notices. False when the
  // source is gone (the display closed, the monitor left the bus).
  virtual bool process(bool readable) = 0;

  // Whether the session became idle since the last call.
  bool takeIdle() {
    const bool idle = becameIdle_;
    becameIdle_ = false;
    return idle;
  }
  // Whether the session is idle now: no input since the last notice of idleness.
  bool idle() const { return idle_; }

  // The saver is about to start: the desktop's own saver steps aside (X11).
  virtual void saverStarting() {}
  // The saver has ended, most often on input: the idle time counts from now (Wayland).
  virtual void saverEnded() {}
  // Counts as input for the desktop's own idle timer, as an inhibitor or SimulateUserActivity
  // asks. Where that ends the idle notice, a new one comes one wait later.
  virtual void simulateActivity() {}

 protected:
  explicit IdleSource(unsigned seconds) : seconds_(seconds) {}
  void noticeIdle() {
    becameIdle_ = true;
    idle_ = true;
  }
  void noticeActive() { idle_ = false; }
  void forgetIdle() {
    becameIdle_ = false;
    idle_ = false;
  }

 private:
  unsigned seconds_;
  bool becameIdle_ = false;
  bool idle_ = false;
};

// The wait when neither the command line nor the desktop gives one.
constexpr unsigned kDefaultIdleSeconds = 600;

// Each returns null when its desktop is not there. The wait is seconds, else the desktop's
// own, else the default.
std::unique_ptr<IdleSource> openWaylandIdle(std::optional<unsigned> seconds);
std::unique_ptr<IdleSource> openGnomeIdle(SessionBus& bus, std::optional<unsigned> seconds);
std::unique_ptr<IdleSource> openX11Idle(std::optional<unsigned> seconds);

}  // namespace tolvani
