#include "app/lock_prompt.h"

#include <fcntl.h>
#include <qpa/qwindowsysteminterface.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "app/lock_input.h"
#include "platform/auth/pam_auth.h"
#include "platform/auth/password_check_child.h"
#include "platform/auth/secret_buffer.h"
#include "platform/qt_start.h"
#include "platform/x11/qt_connection.h"
#include "saver/framed_message.h"
#include "saver/password_prompt.h"
#include "ui/dialog_look.h"

namespace tolvani {
namespace {

constexpr int kInputFd = 3;
constexpr int kAnswerFd = 4;
// Ended without the right password, or the lock went.
constexpr int kClosedStatus = 1;
// Started without the window or the descriptors a prompt needs.
constexpr int kUsageStatus = 2;
// The longest line the lock writes is about 32 bytes; anything longer is garbage.
constexpr std::size_t kMaxLine = 64;
// What arrives before the prompt is up is kept, up to this much; the lock drops what a full
// pipe cannot take as well.
constexpr std::size_t kMaxPending = 256;

const QString kNoRoutineText = QStringLiteral(u"Password Verify Routineが取得できません");
const QString kErrorCaption = QStringLiteral("ERROR");

[[noreturn]] void endPrompt(int status) {
  std::fflush(nullptr);
  // Past Qt's teardown: nothing at exit may change the status, nor keep the process.
  ::_exit(status);
}

// One line to the lock; a lock that is gone ends the prompt.
void answer(const char* line) {
  std::size_t left = std::strlen(line);
  while (left > 0) {
    const ssize_t n = ::write(kAnswerFd, line, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) endPrompt(kClosedStatus);
    line += n;
    left -= std::size_t(n);
  }
}

bool parseWindowId(const char* text, xcb_window_t* window) {
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? text + 2 : text;
  if (*digits == '\0') return false;
  unsigned long long value = 0;
  for (const char* p = digits; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (hex && *p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (hex && *p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      return false;
    }
    value = value * (hex ? 16 : 10) + unsigned(digit);
    if (value > 0xFFFFFFFFull) return false;
  }
  if (value == 0) return false;
  *window = xcb_window_t(value);
  return true;
}

bool descriptorOpenFor(int fd, int mode) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ((flags & O_ACCMODE) == mode || (flags & O_ACCMODE) == O_RDWR);
}

// The X server's keyboard map, which turns a forwarded keycode and modifier state into the
// key symbol and the character that the key types.
class Keymap {
 public:
  struct Key {
    xkb_keysym_t symbol = XKB_KEY_NoSymbol;
    char32_t character = 0;
  };

  explicit Keymap(xcb_connection_t* c) {
    if (!c || !xkb_x11_setup_xkb_extension(
                  c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
      return;
    }
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (!context_ || device < 0) return;
    keymap_ = xkb_x11_keymap_new_from_device(context_, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_) state_ = xkb_state_new(keymap_);
  }
  ~Keymap() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
  }
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  bool loaded() const { return state_ != nullptr; }

  Key lookup(std::uint8_t keycode, std::uint16_t state) const {
    if (!state_) return {};
    // The event's state: the eight modifiers, and the group in bits 13 and 14.
    xkb_state_update_mask(state_, state & 0xFFu, 0, 0, 0, 0, (state >> 13) & 3u);
    return {xkb_state_key_get_one_sym(state_, keycode), xkb_state_key_get_utf32(state_, keycode)};
  }

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

bool typesCharacter(char32_t c) { return c >= 0x20 && c != 0x7F; }

int qtKey(xkb_keysym_t symbol) {
  struct Named {
    xkb_keysym_t symbol;
    int key;
  };
  static constexpr Named kNamed[] = {
      {XKB_KEY_Return, Qt::Key_Return},
      {XKB_KEY_KP_Enter, Qt::Key_Enter},
      {XKB_KEY_Escape, Qt::Key_Escape},
      {XKB_KEY_Tab, Qt::Key_Tab},
      {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
      {XKB_KEY_BackSpace, Qt::Key_Backspace},
      {XKB_KEY_Delete, Qt::Key_Delete},
      {XKB_KEY_Left, Qt::Key_Left},
      {XKB_KEY_Right, Qt::Key_Right},
      {XKB_KEY_Up, Qt::Key_Up},
      {XKB_KEY_Down, Qt::Key_Down},
      {XKB_KEY_Home, Qt::Key_Home},
      {XKB_KEY_End, Qt::Key_End},
      {XKB_KEY_space, Qt::Key_Space},
      {XKB_KEY_Shift_L, Qt::Key_Shift},
      {XKB_KEY_Shift_R, Qt::Key_Shift},
      {XKB_KEY_Control_L, Qt::Key_Control},
      {XKB_KEY_Control_R, Qt::Key_Control},
      {XKB_KEY_Alt_L, Qt::Key_Alt},
      {XKB_KEY_Alt_R, Qt::Key_Alt},
      {XKB_KEY_Super_L, Qt::Key_Meta},
      {XKB_KEY_Super_R, Qt::Key_Meta},
  };
  for (const Named& named : kNamed) {
    if (named.symbol == symbol) return named.key;
  }
  // Qt names the other keys by their character, letters in upper case, whatever the shift.
  const char32_t c = xkb_keysym_to_utf32(symbol);
  if (typesCharacter(c) && c < 0x10000) return int(QChar::toUpper(c));
  return Qt::Key_unknown;
}

Qt::KeyboardModifiers qtModifiers(std::uint16_t state) {
  Qt::KeyboardModifiers modifiers;
  if (state & XCB_MOD_MASK_SHIFT) modifiers |= Qt::ShiftModifier;
  if (state & XCB_MOD_MASK_CONTROL) modifiers |= Qt::ControlModifier;
  if (state & XCB_MOD_MASK_1) modifiers |= Qt::AltModifier;
  if (state & XCB_MOD_MASK_4) modifiers |= Qt::MetaModifier;
  return modifiers;
}

Qt::MouseButtons qtButtons(std::uint16_t state) {
  Qt::MouseButtons buttons;
  if (state & XCB_BUTTON_MASK_1) buttons |= Qt::LeftButton;
  if (state & XCB_BUTTON_MASK_2) buttons |= Qt::MiddleButton;
  if (state & XCB_BUTTON_MASK_3) buttons |= Qt::RightButton;
  return buttons;
}

Qt::MouseButton qtButton(std::uint8_t button) {
  switch (button) {
    case 1:
      return Qt::LeftButton;
    case 2:
      return Qt::MiddleButton;
    case 3:
      return Qt::RightButton;
    default:
      return Qt::NoButton;
  }
}

// Feeds the lock's lines to the window that is up, as Qt's own input from the X server would
// come, and keeps that window active: the lock's grabs give it no focus and no events of X's
// own, which are dropped, so that only what the lock forwards counts. The characters a key
// types never become a QString: the key event carries none, and the field is handed the
// character itself.
class InputFeed : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit InputFeed(xcb_connection_t* c) : connection_(c), keymap_(c) {
    if (!keymap_.loaded()) {
      std::fputs("tolvani: the keyboard map of the display cannot be read\n", stderr);
    }
    if (const xcb::Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
            c, xcb_query_extension(c, std::strlen("XInputExtension"), "XInputExtension"), nullptr));
        reply && reply->present) {
      xinputOpcode_ = reply->major_opcode;
    }
    qApp->installNativeEventFilter(this);
    clock_.start();
    // A focus that X moves elsewhere does not end the prompt's being the active window.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
      if (target_ && focus != target_->windowHandle()) {
        QTimer::singleShot(0, this, [this] { activate(); });
      }
    });
    ::fcntl(kInputFd, F_SETFL, ::fcntl(kInputFd, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(kInputFd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { read(); });
  }

  ~InputFeed() override {
    qApp->removeNativeEventFilter(this);
    wipeMemory(pending_.data(), sizeof pending_);
    wipeMemory(line_, sizeof line_);
  }

  // Runs when the lock has gone, before the process ends.
  std::function<void()> onEnd;

  // The window that takes the input from now on, and the field in it that takes characters.
  void setTarget(QWidget* window, SecretField* field) {
    if (field_) field_->removeEventFilter(this);
    target_ = window;
    field_ = field;
    ready_ = false;
    pointerInside_ = false;
    if (field_) field_->installEventFilter(this);
    window->winId();
    window->windowHandle()->installEventFilter(this);
  }

  // The prompt lives in the lock's window: when that goes, with the prompt's own window
  // inside it, the prompt has closed.
  void watchHost(xcb_window_t host) {
    host_ = host;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, host, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
      case XCB_DESTROY_NOTIFY: {
        const xcb_window_t gone =
            reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        if (gone == host_ || (target_ && gone == xcb_window_t(target_->internalWinId()))) {
          if (onEnd) onEnd();
          answer("closed\n");
          endPrompt(kClosedStatus);
        }
        return false;
      }
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE:
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE:
      case XCB_MOTION_NOTIFY:
      case XCB_ENTER_NOTIFY:
      case XCB_LEAVE_NOTIFY:
        return true;
      case XCB_GE_GENERIC:
        return xinputOpcode_ != 0 &&
               reinterpret_cast<const xcb_ge_generic_event_t*>(event)->extension == xinputOpcode_;
      default:
        return false;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (target_ && watched == target_->windowHandle() && event->type() == QEvent::Expose &&
        target_->windowHandle()->isExposed() && !ready_) {
      ready_ = true;
      activate();
      // X tells a window that maps under the pointer that the pointer is in it; the lock's
      // grab keeps that from the prompt, so it asks where the pointer is (a button under it
      // then looks hovered, as over the saver).
      if (const auto at = pointerNow()) deliver(*at);
      for (std::size_t i = 0; i < pendingCount_; ++i) deliver(pending_[i]);
      wipeMemory(pending_.data(), sizeof pending_);
      pendingCount_ = 0;
    }
    if (field_ && watched == field_ && event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (key->text().isEmpty() && key->nativeScanCode() != 0) {
        Keymap::Key typed = keymap_.lookup(std::uint8_t(key->nativeScanCode()),
                                           std::uint16_t(key->nativeModifiers()));
        const bool taken =
            typesCharacter(typed.character) && field_->typeCharacter(typed.character);
        wipeMemory(&typed, sizeof typed);
        if (taken) return true;
      }
    }
    return false;
  }

 private:
  void activate() {
    if (!target_ || !target_->isVisible() || !target_->windowHandle()) return;
    if (QGuiApplication::focusWindow() == target_->windowHandle()) return;
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
        target_->windowHandle(), Qt::ActiveWindowFocusReason);
  }

  void read() {
    char chunk[256];
    for (;;) {
      const ssize_t n = ::read(kInputFd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        // The lock is going: so is the prompt, at once.
        wipeMemory(chunk, sizeof chunk);
        if (onEnd) onEnd();
        endPrompt(kClosedStatus);
      }
      for (ssize_t i = 0; i < n; ++i) take(chunk[i]);
    }
    wipeMemory(chunk, sizeof chunk);
  }

  void take(char c) {
    if (c != '\n') {
      if (lineSize_ < kMaxLine) {
        line_[lineSize_++] = c;
      } else {
        lineTooLong_ = true;
      }
      return;
    }
    const auto input = lineTooLong_ ? std::nullopt : parseForwardedInput(line_, lineSize_);
    wipeMemory(line_, sizeof line_);
    lineSize_ = 0;
    lineTooLong_ = false;
    // The key or the click that brought the prompt up only does that, as one that ends the
    // show does: it types nothing, nor clicks what comes to stand under the pointer.
    const bool wakes = firstLine_ && input &&
                       (input->kind == ForwardedInput::Kind::KeyPress ||
                        input->kind == ForwardedInput::Kind::ButtonPress);
    firstLine_ = false;
    if (input && !wakes) {
      if (ready_) {
        deliver(*input);
      } else if (pendingCount_ < kMaxPending) {
        pending_[pendingCount_++] = *input;
      }
    }
    answer("ack\n");
  }

  void deliver(const ForwardedInput& input) {
    QWindow* window = target_ ? target_->windowHandle() : nullptr;
    if (!window) return;
    const ulong time = ulong(clock_.elapsed());
    switch (input.kind) {
      case ForwardedInput::Kind::KeyPress:
      case ForwardedInput::Kind::KeyRelease: {
        Keymap::Key key = keymap_.lookup(input.detail, input.state);
        Qt::KeyboardModifiers modifiers = qtModifiers(input.state);
        if (key.symbol >= XKB_KEY_KP_Space && key.symbol <= XKB_KEY_KP_9) {
          modifiers |= Qt::KeypadModifier;
        }
        const QEvent::Type type =
            input.kind == ForwardedInput::Kind::KeyPress ? QEvent::KeyPress : QEvent::KeyRelease;
        QWindowSystemInterface::handleExtendedKeyEvent(window, time, type, qtKey(key.symbol),
                                                       modifiers, input.detail, key.symbol,
                                                       input.state);
        wipeMemory(&key, sizeof key);
        return;
      }
      case ForwardedInput::Kind::ButtonPress:
      case ForwardedInput::Kind::ButtonRelease:
      case ForwardedInput::Kind::Motion:
        pointer(window, input, time);
        return;
    }
  }

  std::optional<ForwardedInput> pointerNow() const {
    const xcb_window_t root = xcb::rootWindow(connection_);
    const xcb::Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root), nullptr));
    if (!reply || !reply->same_screen) return std::nullopt;
    return ForwardedInput{ForwardedInput::Kind::Motion, 0, reply->root_x, reply->root_y,
                          reply->mask};
  }

  // Where the window's top-left corner is on the screen, in the X server's pixels.
  QPoint nativeOrigin(QWindow* window) const {
    QPoint origin;
    const xcb_window_t root = xcb::rootWindow(connection_);
    const xcb::Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, xcb_window_t(window->winId()), root, 0, 0),
        nullptr));
    if (reply) origin = QPoint(reply->dst_x, reply->dst_y);
    return origin;
  }

  void pointer(QWindow* window, const ForwardedInput& input, ulong time) {
    const QPointF global(input.rootX, input.rootY);
    const QPointF local = global - QPointF(nativeOrigin(window));
    const QSizeF size = QSizeF(window->size()) * window->devicePixelRatio();
    const bool inside =
        local.x() >= 0 && local.y() >= 0 && local.x() < size.width() && local.y() < size.height();
    Qt::MouseButtons buttons = qtButtons(input.state);
    // Clicks outside the prompt are the lock's; one that began inside ends where it began.
    if (!inside && !buttons) {
      if (pointerInside_) QWindowSystemInterface::handleLeaveEvent(window);
      pointerInside_ = false;
      return;
    }
    if (inside && !pointerInside_) QWindowSystemInterface::handleEnterEvent(window, local, global);
    pointerInside_ = inside;
    const Qt::KeyboardModifiers modifiers = qtModifiers(input.state);
    if (input.kind == ForwardedInput::Kind::Motion) {
      QWindowSystemInterface::handleMouseEvent(window, time, local, global, buttons, Qt::NoButton,
                                               QEvent::MouseMove, modifiers);
      return;
    }
    const bool press = input.kind == ForwardedInput::Kind::ButtonPress;
    if (input.detail >= 4 && input.detail <= 7) {
      // The wheel: a press per step, its release nothing.
      if (!press || !inside) return;
      static constexpr QPoint kSteps[] = {{0, 120}, {0, -120}, {120, 0}, {-120, 0}};
      QWindowSystemInterface::handleWheelEvent(window, time, local, global, QPoint(),
                                               kSteps[input.detail - 4], modifiers);
      return;
    }
    const Qt::MouseButton button = qtButton(input.detail);
    if (button == Qt::NoButton) return;
    // The state is that from before the event.
    if (press) {
      buttons |= button;
    } else {
      buttons &= ~Qt::MouseButtons(button);
    }
    QWindowSystemInterface::handleMouseEvent(
        window, time, local, global, buttons, button,
        press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, modifiers);
  }

  xcb_connection_t* connection_;
  xcb_window_t host_ = XCB_NONE;
  Keymap keymap_;
  std::uint8_t xinputOpcode_ = 0;
  QElapsedTimer clock_;
  QSocketNotifier* notifier_ = nullptr;
  QWidget* target_ = nullptr;
  SecretField* field_ = nullptr;
  bool ready_ = false;
  bool pointerInside_ = false;
  char line_[kMaxLine] = {};
  std::size_t lineSize_ = 0;
  bool lineTooLong_ = false;
  bool firstLine_ = true;
  std::array<ForwardedInput, kMaxPending> pending_{};
  std::size_t pendingCount_ = 0;
};

// Places a window of the prompt inside the lock's window where it stood over the saver's
// window, which covers the primary screen: where Qt puts a dialog over its owner, centred less
// the 10 and 40 pixels it allows for a window manager's frame when no window has one.
void place(QWidget* window, QWindow* host) {
  constexpr int kFrameWidth = 10;
  constexpr int kFrameHeight = 40;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect owner = screen->geometry();
  const QRect desk = screen->availableGeometry();
  QPoint p(owner.x() + owner.width() / 2 - window->width() / 2 - kFrameWidth,
           owner.y() + owner.height() / 2 - window->height() / 2 - kFrameHeight);
  if (p.x() + kFrameWidth + window->width() > desk.x() + desk.width()) {
    p.setX(desk.x() + desk.width() - window->width() - kFrameWidth);
  }
  if (p.x() < desk.x()) p.setX(desk.x());
  if (p.y() + kFrameHeight + window->height() > desk.y() + desk.height()) {
    p.setY(desk.y() + desk.height() - window->height() - kFrameHeight);
  }
  if (p.y() < desk.y()) p.setY(desk.y());
  window->move(p - host->mapToGlobal(QPoint(0, 0)));
}

// Makes the window's native window, tells the lock it is the prompt's, and only then puts it
// inside the lock's window, so that the lock knows it before it sees it there.
void embed(QWidget* window, QWindow* host) {
  // The X focus is the lock's to give; the prompt is active all the same (InputFeed).
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  const WId id = window->winId();
  char line[32];
  std::snprintf(line, sizeof line, "window %lu\n", static_cast<unsigned long>(id));
  answer(line);
  window->windowHandle()->setParent(host);
}

// The message that the check could not be made, as the saver shows it over its window.
class HostedMessageBox : public QMessageBox {
 public:
  HostedMessageBox(const QString& text, const QString& caption, QWindow* host)
      : QMessageBox(QMessageBox::NoIcon, caption, QString(), QMessageBox::Ok, nullptr,
                    Qt::Dialog | Qt::FramelessWindowHint),
        host_(host) {
    setFramedMessage(*this, text, caption);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // The box takes its size as it is shown; it is placed before it is mapped.
    QMessageBox::showEvent(event);
    place(this, host_);
  }

 private:
  QWindow* host_;
};

}  // namespace

int runLockPrompt(int argc, char** argv) {
  // The password is typed here: no core file and no debugger of the same user may see it.
  ::prctl(PR_SET_DUMPABLE, 0);
  // A lock that is gone is seen on the write, not by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  xcb_window_t parent = 0;
  if (argc != 3 || !parseWindowId(argv[2], &parent) || !descriptorOpenFor(kInputFd, O_RDONLY) ||
      !descriptorOpenFor(kAnswerFd, O_WRONLY)) {
    std::fprintf(stderr,
                 "tolvani: %s WINDOW is started by the lock, with its input on descriptor 3 and "
                 "its answers on descriptor 4\n",
                 kLockPromptSwitch);
    return kUsageStatus;
  }
  // The check and anything else started from here must not write to the lock.
  ::fcntl(kInputFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(kAnswerFd, F_SETFD, FD_CLOEXEC);

  provideRuntimeDir();
  // The lock is an X11 one, and so is the window the prompt goes in.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QtApplication app(argv[0]);
  setUpDialogLook(app);

  xcb_connection_t* c = xcb::qtConnection();
  if (!c) endPrompt(kClosedStatus);
  InputFeed feed(c);
  // Watched before it is looked for, so that a window that goes in between is seen going.
  feed.watchHost(parent);
  if (!xcb::Reply<xcb_get_geometry_reply_t>(
          xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr))) {
    std::fprintf(stderr, "tolvani: there is no window 0x%x to show the prompt in\n", parent);
    answer("closed\n");
    endPrompt(kClosedStatus);
  }
  QWindow* host = QWindow::fromWinId(WId(parent));

  const PasswordCheckChild check(ownExecutable(), kPamService, currentUserName());
  PasswordPrompt prompt(
      nullptr, [&check](const SecretBuffer& password) { return check.check(password); },
      kPromptIdleTimeout, PasswordPrompt::Host::Foreign);
  feed.onEnd = [&prompt] { prompt.field()->clear(); };
  embed(&prompt, host);
  prompt.adjustSize();
  place(&prompt, host);
  feed.setTarget(&prompt, prompt.field());
  const Verification result = prompt.run();
  if (result == Verification::Accepted) {
    answer("accepted\n");
    endPrompt(0);
  }
  if (result == Verification::Failed) {
    // A check that could not be made is no right password: the lock stays.
    HostedMessageBox box(kNoRoutineText, kErrorCaption, host);
    feed.onEnd = nullptr;
    embed(&box, host);
    feed.setTarget(&box, nullptr);
    box.exec();
  }
  answer("closed\n");
  endPrompt(kClosedStatus);
}

}  // namespace tolvani
