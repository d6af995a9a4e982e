// Windows of other programs that the saver draws into: the preview pane of a settings
// program, or the window a screen-saver daemon hands over. Qt neither reports their size nor
// tells when they go away; these helpers ask the X server directly.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <optional>

namespace tolvani {

// The window's size (at 0, 0) and depth, or nothing when no such window exists.
struct X11WindowInfo {
  QRect rect;
  int depth = 0;
};
std::optional<X11WindowInfo> x11WindowInfo(unsigned long window);

// The root window of the default screen, or 0 off X11.
unsigned long x11RootWindow();

// Watches a window of another program for resizes, exposures and its destruction.
class X11HostWatcher : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // exposures: also ask for the window's Expose events (only for drawing into it directly).
  X11HostWatcher(unsigned long window, bool exposures, QObject* parent = nullptr);
  ~X11HostWatcher() override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void resized(QSize size);
  void exposed();
  void hostDestroyed();

 private:
  unsigned long window_;
};

}  // namespace tolvani
