// Wayland: ext_idle_notifier_v1 where the compositor offers it, else org_kde_kwin_idle. The
// compositor applies the clients' idle inhibitors (zwp_idle_inhibit_manager_v1) itself.
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "idle/ext_idle_notify_v1.h"
#include "idle/idle_source.h"
#include "idle/kde_idle.h"

namespace tolvani {
namespace {

// What the registry offered, the first of each kind. WaylandIdle takes over these objects and
// destroys them.
struct Globals {
  ext_idle_notifier_v1* notifier = nullptr;
  org_kde_kwin_idle* kdeIdle = nullptr;
  wl_seat* seat = nullptr;
};

// Runs once for each global the compositor announces. Later seats are passed over, so idleness is
// that of the first seat. Version 1 is bound, which has the requests and events used here.
void onGlobal(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !globals->notifier) {
    globals->notifier = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !globals->kdeIdle) {
    globals->kdeIdle = static_cast<org_kde_kwin_idle*>(
        wl_registry_bind(registry, id, &org_kde_kwin_idle_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
  }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

// Waiting follows libwayland's read protocol: prepare() announces a read, the watcher polls, and
// process() either reads or cancels. Notices arrive in the static callbacks while process()
// dispatches, and they set the idle state of the base class. Of notification_ and timeout_, the
// one that fits the bound protocol is set.
class WaylandIdle final : public IdleSource {
 public:
  WaylandIdle(wl_display* display, wl_registry* registry, Globals globals, unsigned seconds)
      : IdleSource(seconds), display_(display), registry_(registry), globals_(globals) {
    watch();
  }

  ~WaylandIdle() override {
    // An announced read has to be cancelled before the display goes. The objects are destroyed
    // before the disconnect because their destroy requests travel over the connection.
    if (prepared_) wl_display_cancel_read(display_);
    unwatch();
    if (globals_.notifier) ext_idle_notifier_v1_destroy(globals_.notifier);
    if (globals_.kdeIdle) org_kde_kwin_idle_destroy(globals_.kdeIdle);
    if (globals_.seat) wl_seat_destroy(globals_.seat);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  const char* name() const override {
    return globals_.notifier ? "ext_idle_notifier_v1" : "org_kde_kwin_idle";
  }
  int fd() const override { return wl_display_get_fd(display_); }

  void prepare() override {
    // A second announcement without a read or cancel in between would leave libwayland waiting for
    // a reader that never comes. The loop below dispatches what is already queued, since a read
    // cannot be announced while events wait in the queue.
    if (prepared_) return;
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    prepared_ = true;
    // A full socket (EAGAIN) is sent at the next wait; anything else shows in process().
    wl_display_flush(display_);
  }

  bool process(bool readable) override {
    if (prepared_) {
      // Reading and cancelling both end the announcement, even when the read fails, so the flag is
      // cleared first.
      prepared_ = false;
      if (readable) {
        if (wl_display_read_events(display_) != 0) return false;
      } else {
        wl_display_cancel_read(display_);
      }
    }
    // The callbacks run here, so the watcher must call process() before it asks takeIdle() or
    // idle().
    return wl_display_dispatch_pending(display_) >= 0 && wl_display_get_error(display_) == 0;
  }

  // A new notification object: sway's compositor drops the input that comes while an
  // inhibitor holds its timer, and an object that was idle then never says idle again.
  void saverEnded() override {
    unwatch();
    // The destroyed object can no longer say that input came back, so an idle state left over from
    // it would never end. The new object counts from its creation: with a wait of 300 seconds the
    // next notice comes 300 seconds from now at the earliest.
    forgetIdle();
    watch();
  }

  void simulateActivity() override {
    // Does nothing under ext_idle_notifier_v1, which has no such request.
    if (timeout_) org_kde_kwin_idle_timeout_simulate_user_activity(timeout_);
  }

 private:
  void watch() {
    // The largest wait the command line allows, 4294967 seconds, gives 4294967000, just under the
    // 32-bit limit of 4294967295.
    const uint32_t ms = seconds() * 1000u;
    if (globals_.notifier) {
      notification_ =
          ext_idle_notifier_v1_get_idle_notification(globals_.notifier, ms, globals_.seat);
      // The listener is set before anything is dispatched, so the first notice cannot be missed.
      ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
    } else {
      timeout_ = org_kde_kwin_idle_get_idle_timeout(globals_.kdeIdle, globals_.seat, ms);
      org_kde_kwin_idle_timeout_add_listener(timeout_, &kTimeoutListener, this);
    }
    wl_display_flush(display_);
  }
  // The pointers are cleared so that watch() can follow and simulateActivity() never uses a
  // released timeout.
  void unwatch() {
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (timeout_) org_kde_kwin_idle_timeout_release(timeout_);
    notification_ = nullptr;
    timeout_ = nullptr;
  }

  static void onIdled(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdle*>(data)->noticeIdle();
  }
  static void onResumed(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdle*>(data)->noticeActive();
  }
  static void onKdeIdle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdle*>(data)->noticeIdle();
  }
  static void onKdeResumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdle*>(data)->noticeActive();
  }
  // libwayland keeps the address of a listener, so both tables are static. Their entries follow
  // the order of the events in the protocol.
  static constexpr ext_idle_notification_v1_listener kNotificationListener = {onIdled, onResumed};
  static constexpr org_kde_kwin_idle_timeout_listener kTimeoutListener = {onKdeIdle, onKdeResumed};

  wl_display* display_;
  wl_registry* registry_;
  Globals globals_;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* timeout_ = nullptr;
  // True from prepare() until the next process().
  bool prepared_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> openWaylandIdle(std::optional<unsigned> seconds) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // Without the variable wl_display_connect would try the default socket, wayland-0.
  if (!name || !*name) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  // One round trip is enough: the compositor announces its present globals before it answers. The
  // seat is required because both protocols ask for idleness by seat.
  if (wl_display_roundtrip(display) < 0 || !globals.seat ||
      (!globals.notifier && !globals.kdeIdle)) {
    if (globals.notifier) ext_idle_notifier_v1_destroy(globals.notifier);
    if (globals.kdeIdle) org_kde_kwin_idle_destroy(globals.kdeIdle);
    if (globals.seat) wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return nullptr;
  }
  // With both offered, the standard one; KDE's own then stays unused.
  if (globals.notifier && globals.kdeIdle) {
    // Leaves one protocol bound, matching the choice that watch() and name() make by notifier.
    org_kde_kwin_idle_destroy(globals.kdeIdle);
    globals.kdeIdle = nullptr;
  }
  // No wait of the desktop's own is read here, so without seconds it is 600. The new object owns
  // the display and the registry from here on.
  return std::make_unique<WaylandIdle>(display, registry, globals,
                                       seconds.value_or(kDefaultIdleSeconds));
}

}  // namespace tolvani
