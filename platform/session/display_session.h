// The display session the program runs in, and everything the program does differently in
// each. X11 lets a client place, raise, focus and grab its windows itself. XWayland is an X
// server inside a Wayland compositor, which decides the focus of a window that bypasses the
// window manager and takes back any focus a client sets. Wayland gives a client only its own
// surfaces: the compositor places them, no client sees another's windows or the pointer
// outside its own, and there is no X11 window to draw into.
#pragma once

#include <QPoint>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "platform/wayland/show_windows.h"

class QScreen;
class QWidget;

namespace tolvani {

class PictureWriter;

enum class SessionKind {
  // No display of its own (offscreen, say): nothing to cover, write, raise or focus.
  None,
  X11,
  XWayland,
  Wayland,
};

// Before Qt starts: the session as the environment names it.
struct SessionEnvironment {
  std::optional<std::string> qtPlatform;  // QT_QPA_PLATFORM
  bool display = false;                   // DISPLAY is set
  bool waylandDisplay = false;
  static SessionEnvironment current();

  // Whether Qt will find somewhere to show windows; without one it would abort.
  bool anyDisplay() const;
  // Whether Qt would take its Wayland platform.
  bool waylandChosen() const;
  // Whether Qt would take its X11 platform, on an X server that DISPLAY names: X11 alone
  // lets a client hold the input and cover every screen, as the lock must.
  bool canLock() const;
};

// What a run needs of the session before Qt starts.
enum class SessionUse {
  Dialogs,
  // The saver's own full-screen windows.
  Show,
  // Drawing into an X11 window given by its id (the preview, the daemon's window).
  X11Window,
};

// How Qt is to start for a use.
struct SessionStart {
  // The use cannot be had here: there is no X server for an X11 window.
  bool refused = false;
  // Qt is to take its X11 platform, which XWayland serves, though Wayland would be its choice.
  bool throughXWayland = false;
  // Qt is to start without its Wayland OpenGL buffers, which nothing here draws with.
  bool withoutOpenGl = false;
};
SessionStart chooseSessionStart(const SessionEnvironment& environment, SessionUse use);

// Makes the choice Qt's before it starts.
void applySessionStart(const SessionStart& start);

// The message of a run refused as X11Window; %s is the switch the user gave.
const char* needsX11Text();
// The message of a lock that cannot be had (see canLock).
const char* cannotLockText();

// Which windows a window that must stay on top is kept above.
enum class KeptAbove { OtherPrograms, EveryOtherWindow };

// The session of the running Qt application, and its ways with the saver's windows.
class DisplaySession {
 public:
  static DisplaySession current();
  // From Qt's platform name and the names of its screens (XWayland names its outputs
  // XWAYLAND0, XWAYLAND1 and so on).
  static SessionKind kindOf(const QString& platformName, const QStringList& screenNames);

  explicit DisplaySession(SessionKind kind) : kind_(kind) {}
  SessionKind kind() const { return kind_; }

  // Puts the window over the whole screen.
  void cover(QWidget* window, QScreen* screen) const;
  // A writer to the widget's own window, which is then painted past Qt's backing store;
  // null where there is none, and Qt paints as usual.
  std::unique_ptr<PictureWriter> pictureWriter(QWidget* widget) const;
  // The show's windows on a connection of the saver's own, where the session is Wayland and
  // the compositor has what they need; null elsewhere: the show then goes through Qt's windows
  // (cover, pictureWriter).
  std::shared_ptr<WaylandShowWindows> ownShowWindows(const WaylandShowWindows::Options& options,
                                                     WaylandShowWindows::Input input) const;
  // Keeps the window above windows that map or restack after it.
  void keepAbove(QWidget* widget, KeptAbove above) const;
  // Whether the saver's window asks to be activated when it shows.
  bool activatesOnShow() const;
  // Once the window is viewable: its keys come to it.
  void takeKeyboard(QWidget* widget) const;
  // Gives the window the keyboard focus, where a client may.
  void takeFocus(QWidget* widget) const;
  // Where the pointer stands in the widget's window, in device pixels, where the session
  // can say.
  std::optional<QPoint> pointerIn(const QWidget* widget) const;
  // Whether windows given by their X11 ids are out of reach (X11Window uses): Wayland has
  // none.
  bool refusesX11Windows() const;
  // The end of a run whose work is done, with its status: returns it, or ends the process
  // where Qt's own teardown could hang.
  int endRun(int status) const;

 private:
  SessionKind kind_;
};

}  // namespace tolvani
