// X11: the server's own screen-saver timer (MIT-SCREEN-SAVER) says when the session is idle.
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "idle/idle_source.h"
#include "platform/x11/xcb_helpers.h"

namespace tolvani {
namespace {

// The protocol's timeout is a 16-bit signed number of seconds.
constexpr unsigned kMaxServerSeconds = 32767;

class X11Idle final : public IdleSource {
 public:
  X11Idle(xcb::Connection connection, unsigned seconds, int restoreTimeout,
          const xcb_get_screen_saver_reply_t& settings, uint8_t firstEvent)
      : IdleSource(seconds),
        owned_(std::move(connection)),
        connection_(owned_.get()),
        restoreTimeout_(restoreTimeout),
        settings_(settings),
        firstEvent_(firstEvent) {}

  ~X11Idle() override {
    if (restoreTimeout_ >= 0 && !xcb_connection_has_error(connection_)) {
      xcb_set_screen_saver(connection_, int16_t(restoreTimeout_), int16_t(settings_.interval),
                           settings_.prefer_blanking, settings_.allow_exposures);
      roundTrip();
    }
  }

  const char* name() const override { return "MIT-SCREEN-SAVER"; }
  int fd() const override { return xcb_get_file_descriptor(connection_); }
  void prepare() override { xcb_flush(connection_); }

  bool process(bool) override {
    while (const auto event = xcb::reply(xcb_poll_for_event(connection_))) {
      if ((event->response_type & 0x7f) == firstEvent_ + XCB_SCREENSAVER_NOTIFY) {
        const auto* notice = reinterpret_cast<xcb_screensaver_notify_event_t*>(event.get());
        if (notice->state == XCB_SCREENSAVER_STATE_ON) noticeIdle();
        if (notice->state == XCB_SCREENSAVER_STATE_OFF) noticeActive();
      }
    }
    return !xcb_connection_has_error(connection_);
  }

  // The server blanks the screen when its saver comes on, over every window: a reset takes
  // the blank away so that the show is seen. It counts as input once; the server's blanking
  // and power saving come one more wait later, as they would after a key.
  void saverStarting() override { reset(); }
  void simulateActivity() override { reset(); }

 private:
  void reset() {
    xcb_force_screen_saver(connection_, XCB_SCREEN_SAVER_RESET);
    xcb_flush(connection_);
  }
  void roundTrip() {
    xcb::reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  xcb::Connection owned_;
  xcb_connection_t* connection_;
  int restoreTimeout_;  // the server's timeout before ours, or -1 when it was left alone
  xcb_get_screen_saver_reply_t settings_;
  uint8_t firstEvent_;
};

}  // namespace

std::unique_ptr<IdleSource> openX11Idle(std::optional<unsigned> seconds) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  int screenNumber = 0;
  xcb::Connection owned = xcb::connect(&screenNumber);
  xcb_connection_t* connection = owned.get();
  if (!connection) return nullptr;
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection, &xcb_screensaver_id);
  const auto settings = xcb::reply(
      extension && extension->present
          ? xcb_get_screen_saver_reply(connection, xcb_get_screen_saver(connection), nullptr)
          : nullptr);
  if (!settings) return nullptr;
  // Without a wait of its own the server's timer is off (xset s off): it gets the default.
  const unsigned serverSeconds = settings->timeout;
  const unsigned wait = std::min(seconds         ? *seconds
                                 : serverSeconds ? serverSeconds
                                                 : kDefaultIdleSeconds,
                                 kMaxServerSeconds);
  int restore = -1;
  if (wait != serverSeconds) {
    restore = int(serverSeconds);
    xcb_set_screen_saver(connection, int16_t(wait), int16_t(settings->interval),
                         settings->prefer_blanking, settings->allow_exposures);
  }
  xcb_screensaver_select_input(connection, xcb::rootWindow(connection, screenNumber),
                               XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
  xcb_flush(connection);
  return std::make_unique<X11Idle>(std::move(owned), wait, restore, *settings,
                                   extension->first_event);
}

}  // namespace tolvani
