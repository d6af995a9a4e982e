/*
 * Grabs the keyboard and the pointer over Qt's own X connection, trying again from a timer until
 * both are held, a refusal looks final or the limit has passed. start() sets the clock that
 * attempt() measures the limit by, so it has to come first. Each attempt asks only for the device
 * still missing and ends in locked(), failed() or another tick. After the first success
 * established_ stays set until release(), even while a device is lost, and lets retake() and
 * release() act regardless of the two device flags.
 */
#include "platform/x11_grab.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

#include "platform/message_text.h"

namespace tolvani {
namespace {

// Our own codes next to X's grab statuses (0 to 4).
constexpr int kNoX11 = -1;
constexpr int kNoReply = -2;

constexpr std::chrono::milliseconds kRetryInterval{100};

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

int grabKeyboard(xcb_connection_t* c, xcb_window_t window) {
  // Waits for the server's answer. With no place given for an error, a failed request also comes
  // back as a null reply and so as kNoReply. The async modes keep events flowing; a synchronous
  // grab would freeze the devices until it is told to go on.
  xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
      c,
      xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr);
  const int status = reply ? reply->status : kNoReply;
  std::free(reply);
  return status;
}

int grabPointer(xcb_connection_t* c, xcb_window_t window) {
  const std::uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                             XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                             XCB_EVENT_MASK_LEAVE_WINDOW;
  xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 1, window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                       XCB_NONE, XCB_CURRENT_TIME),
      nullptr);
  const int status = reply ? reply->status : kNoReply;
  std::free(reply);
  return status;
}

// Worth another attempt: another client holds the device, or our window is not mapped yet.
bool mayPass(int status) {
  return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_NOT_VIEWABLE ||
         status == XCB_GRAB_STATUS_FROZEN || status == XCB_GRAB_STATUS_INVALID_TIME ||
         status == kNoReply;
}

// The default case also takes kNoReply and an invalid time, so both read as a server that does not
// answer.
QString reasonText(int status) {
  switch (status) {
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
      return localizedText("ほかのプログラムが占有しています", "another program holds it");
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
      return localizedText("ウィンドウが表示されません", "the window is not shown");
    case XCB_GRAB_STATUS_FROZEN:
      return localizedText("入力が凍結されています", "the input is frozen");
    case kNoX11:
      return localizedText("X11 の画面ではありません", "not an X11 screen");
    default:
      return localizedText("X サーバーが応じません", "the X server does not answer");
  }
}

}  // namespace

InputLock::InputLock(QWidget* window, std::chrono::milliseconds limit)
    : QObject(window), window_(window), limit_(limit) {
  retry_.setInterval(kRetryInterval);
  connect(&retry_, &QTimer::timeout, this, &InputLock::attempt);
}

InputLock::~InputLock() { release(); }

void InputLock::start() {
  since_.start();
  // Nothing is emitted from within start() itself, so a caller may still connect to locked() and
  // failed() after it returns.
  QTimer::singleShot(0, this, &InputLock::attempt);
}

void InputLock::attempt() {
  xcb_connection_t* c = connection();
  if (!c) {
    keyboardStatus_ = pointerStatus_ = kNoX11;
  } else {
    const auto window = xcb_window_t(window_->winId());
    // A device already held is not asked for again, so its flag survives while the other one is
    // retried.
    if (!keyboard_) {
      keyboardStatus_ = grabKeyboard(c, window);
      keyboard_ = keyboardStatus_ == XCB_GRAB_STATUS_SUCCESS;
    }
    if (!pointer_) {
      pointerStatus_ = grabPointer(c, window);
      pointer_ = pointerStatus_ == XCB_GRAB_STATUS_SUCCESS;
    }
  }
  if (held()) {
    retry_.stop();
    established_ = true;
    emit locked();
    return;
  }
  // Each device must be held or refused for a passing reason; one final refusal ends the attempts
  // at once. With a limit of 1000 ms, a held keyboard and a pointer grabbed elsewhere at 300 ms
  // give another try, and the same at 1000 ms gives up. Off X11 the first attempt fails.
  const bool again = c && (keyboard_ || mayPass(keyboardStatus_)) &&
                     (pointer_ || mayPass(pointerStatus_)) &&
                     std::chrono::milliseconds(since_.elapsed()) < limit_;
  if (again) {
    if (!retry_.isActive()) retry_.start();
    return;
  }
  retry_.stop();
  QString what;
  int status;
  if (!keyboard_ && !pointer_) {
    what = localizedText("キーボードとマウス", "the keyboard and the mouse");
    // With both devices refused, only the keyboard's reason is told.
    status = keyboardStatus_;
  } else if (!keyboard_) {
    what = localizedText("キーボード", "the keyboard");
    status = keyboardStatus_;
  } else {
    what = localizedText("マウス", "the mouse");
    status = pointerStatus_;
  }
  // Half a lock is no lock.
  release();
  // Comes after release(), so a slot already finds held() false.
  emit failed(localizedText("%1を占有できません (%2)。画面をロックしません。",
                            "cannot grab %1 (%2). The screen is not locked.")
                  .arg(what, reasonText(status)));
}

// Ignores the answers: a refusal here leaves the flags as they were, whereas retake() notes the
// outcome.
void InputLock::reassert() {
  xcb_connection_t* c = connection();
  if (!c) return;
  const auto window = xcb_window_t(window_->winId());
  if (keyboard_) grabKeyboard(c, window);
  if (pointer_) grabPointer(c, window);
}

// Does nothing before the first success, while attempt() still works on the flags. A refused
// device loses its flag, so reassert() passes over it until a later retake() wins it back.
void InputLock::retake() {
  xcb_connection_t* c = connection();
  if (!c || !established_) return;
  const auto window = xcb_window_t(window_->winId());
  keyboard_ = grabKeyboard(c, window) == XCB_GRAB_STATUS_SUCCESS;
  pointer_ = grabPointer(c, window) == XCB_GRAB_STATUS_SUCCESS;
}

void InputLock::release() {
  retry_.stop();
  xcb_connection_t* c = connection();
  // Unconditionally once locked: a retake may have left a device held that is not noted.
  if (c && (keyboard_ || established_)) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  if (c && (pointer_ || established_)) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  // An ungrab has no reply to wait for, so without the flush it could sit in the output buffer and
  // the devices stay grabbed.
  if (c && (keyboard_ || pointer_ || established_)) xcb_flush(c);
  keyboard_ = pointer_ = false;
  established_ = false;
}

}  // namespace tolvani
