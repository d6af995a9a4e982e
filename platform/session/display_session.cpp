#include "platform/session/display_session.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/picture_writer.h"
#include "platform/screen_pixels.h"
#include "platform/text/message_language.h"
#include "platform/wayland/wayland_writer.h"
#include "platform/x11/focus.h"
#include "platform/x11/image_writer.h"
#include "platform/x11/stay_on_top.h"

namespace tolvani {
namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

QtMessageHandler previousHandler = nullptr;

// Qt says that it has no integration by the name asked for: the name was asked for so.
void quietAboutNoIntegration(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
  if (qstrcmp(context.category, "qt.qpa.wayland") == 0 &&
      message.contains(QLatin1String("client buffer integration"))) {
    return;
  }
  if (previousHandler) previousHandler(type, context, message);
}

// Keeps Qt from loading its OpenGL buffer integration (with Mesa and LLVM, some 50 MiB),
// unless the user chose one.
void withoutWaylandOpenGl() {
  if (qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION")) return;
  qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
  previousHandler = qInstallMessageHandler(quietAboutNoIntegration);
}

bool hasX11(SessionKind kind) { return kind == SessionKind::X11 || kind == SessionKind::XWayland; }

}  // namespace

SessionEnvironment SessionEnvironment::current() {
  SessionEnvironment environment;
  if (const char* platform = std::getenv("QT_QPA_PLATFORM")) environment.qtPlatform = platform;
  environment.display = std::getenv("DISPLAY") != nullptr;
  environment.waylandDisplay = std::getenv("WAYLAND_DISPLAY") != nullptr;
  return environment;
}

bool SessionEnvironment::anyDisplay() const {
  return qtPlatform.has_value() || display || waylandDisplay;
}

bool SessionEnvironment::waylandChosen() const {
  if (qtPlatform && !qtPlatform->empty()) return startsWith(*qtPlatform, "wayland");
  return waylandDisplay;
}

bool SessionEnvironment::canLock() const {
  const bool x11 = qtPlatform && !qtPlatform->empty() ? startsWith(*qtPlatform, "xcb")
                                                      : display && !waylandDisplay;
  return x11 && display;
}

SessionStart chooseSessionStart(const SessionEnvironment& environment, SessionUse use) {
  SessionStart start;
  switch (use) {
    case SessionUse::Dialogs:
      break;
    case SessionUse::Show:
      start.withoutOpenGl = environment.waylandChosen();
      break;
    case SessionUse::X11Window:
      // The window named is an X11 one: XWayland serves it when there is one.
      if (environment.waylandChosen()) {
        start.refused = !environment.display;
        start.throughXWayland = environment.display;
      }
      break;
  }
  return start;
}

void applySessionStart(const SessionStart& start) {
  if (start.throughXWayland) qputenv("QT_QPA_PLATFORM", "xcb");
  if (start.withoutOpenGl) withoutWaylandOpenGl();
}

const char* needsX11Text() {
  return localized(
      "tolvani: %s は X11 のウィンドウに描きます。Wayland では使えません "
      "(X11 のセッションか XWayland で使ってください)。\n",
      "tolvani: %s draws into X11 windows and cannot be used on Wayland alone "
      "(use it in an X11 session or with XWayland).\n");
}

const char* cannotLockText() {
  return localized(
      "tolvani: キーボードとマウスを占有できません (X11 の画面ではありません)。"
      "画面をロックしません。\n",
      "tolvani: cannot grab the keyboard and the mouse (not an X11 screen). "
      "The screen is not locked.\n");
}

DisplaySession DisplaySession::current() {
  QStringList screenNames;
  for (const QScreen* screen : QGuiApplication::screens()) screenNames << screen->name();
  return DisplaySession(kindOf(QGuiApplication::platformName(), screenNames));
}

SessionKind DisplaySession::kindOf(const QString& platformName, const QStringList& screenNames) {
  if (platformName.startsWith(QLatin1String("wayland"))) return SessionKind::Wayland;
  if (platformName != QLatin1String("xcb")) return SessionKind::None;
  const bool xwayland = std::any_of(screenNames.begin(), screenNames.end(), [](const QString& n) {
    return n.startsWith(QLatin1String("XWAYLAND"));
  });
  return xwayland ? SessionKind::XWayland : SessionKind::X11;
}

void DisplaySession::cover(QWidget* window, QScreen* screen) const {
  window->setGeometry(screen->geometry());
  if (kind_ != SessionKind::Wayland) {
    // Without a window manager showFullScreen alone gives a default-sized window: the
    // geometry places it.
    window->show();
    return;
  }
  // A client places nothing itself: the compositor gives the output to its full-screen window.
  window->winId();
  window->windowHandle()->setScreen(screen);
  window->showFullScreen();
}

std::unique_ptr<PictureWriter> DisplaySession::pictureWriter(QWidget* widget) const {
  switch (kind_) {
    case SessionKind::X11:
    case SessionKind::XWayland:
      return x11PaintOnScreenWriter(widget);
    case SessionKind::Wayland: {
      widget->winId();
      auto writer = std::make_unique<WaylandImageWriter>(widget);
      if (!writer->ready()) return nullptr;
      widget->setAttribute(Qt::WA_PaintOnScreen);
      return writer;
    }
    case SessionKind::None:
      break;
  }
  return nullptr;
}

std::shared_ptr<WaylandShowWindows> DisplaySession::ownShowWindows(
    const WaylandShowWindows::Options& options, WaylandShowWindows::Input input) const {
  if (kind_ != SessionKind::Wayland) return nullptr;
  return WaylandShowWindows::open(options, std::move(input));
}

void DisplaySession::keepAbove(QWidget* widget, KeptAbove above) const {
  // Only X11 leaves the stacking to the client; a compositor keeps its own order.
  if (!hasX11(kind_)) return;
  new X11StayOnTop(widget, above == KeptAbove::OtherPrograms
                               ? X11StayOnTop::Over::OtherPrograms
                               : X11StayOnTop::Over::EveryOtherWindow);
}

bool DisplaySession::activatesOnShow() const {
  // XWayland's compositor takes back a focus that a client sets itself; the saver would count
  // that as a loss of activation. It takes the keys with a grab there instead.
  return kind_ != SessionKind::XWayland;
}

void DisplaySession::takeKeyboard(QWidget* widget) const {
  if (kind_ == SessionKind::XWayland) {
    grabX11Keyboard(widget);
  } else {
    takeFocus(widget);
  }
}

void DisplaySession::takeFocus(QWidget* widget) const {
  // A window that bypasses the window manager is never given the focus: it takes it.
  if (hasX11(kind_)) takeX11Focus(widget);
}

std::optional<QPoint> DisplaySession::pointerIn(const QWidget* widget) const {
  // Wayland tells no client where the pointer is outside its own windows.
  if (!hasX11(kind_)) return std::nullopt;
  return x11PointerInWindow(widget);
}

bool DisplaySession::refusesX11Windows() const { return kind_ == SessionKind::Wayland; }

int DisplaySession::endRun(int status) const {
  if (kind_ == SessionKind::Wayland) {
    // Qt 6.4's Wayland display waits at its end for its event thread, which may sit blocked
    // reading from the compositor: the run would hang after its work is done. The run's
    // files are written and closed by now; only the standard streams need flushing.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace tolvani
