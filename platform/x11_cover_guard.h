// Keeps a locked screen covered against other X clients: any client may unmap, destroy,
// move, resize, lower, restack, reshape (Shape) or reparent the saver's windows, or make
// windows of its own inside them, and X lets the grabs go when their window is unmapped. The
// guard undoes all of that as soon as X reports it (and checks again twice a second, for what
// it may miss): windows are mapped, put back, raised, unshaped, moved back onto the root, made
// anew when destroyed, foreign windows inside them destroyed, and the grabs taken again. It also
// covers the whole root window of every X screen, so that a screen enlarged with RandR, or a second
// X screen, shows nothing.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>
#include <vector>

class QScreen;
class QWidget;

namespace tolvani {

class InputLock;

class CoverGuard : public QObject, public QAbstractNativeEventFilter {
 public:
  // Makes a black window that forwards its input to the saver, on the screen given.
  using MakeCover = std::function<QWidget*(QScreen* screen)>;

  // Guards the saver window and the covers it already has, with the geometry each has now.
  CoverGuard(QWidget* saver, const std::vector<QWidget*>& covers, InputLock* lock,
             MakeCover makeCover);
  ~CoverGuard() override;

  // Adds a cover of the whole root window of every X screen and starts watching.
  void start();
  // Stops watching: the saver is going.
  void stop();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Guarded {
    QPointer<QWidget> widget;
    QRect geometry;
    // The root window it covers whole, or 0 for a window of a fixed geometry.
    unsigned root = 0;
  };

  void schedule();
  void enforce();
  bool ours(unsigned window) const;

  QWidget* saver_;
  InputLock* lock_;
  MakeCover makeCover_;
  // Bottom to top: the root covers, the screen covers, the saver window.
  std::vector<Guarded> guarded_;
  std::vector<unsigned> roots_;
  // The windows whose children and shape are reported to the guard.
  std::vector<unsigned> watched_;
  // The Shape extension's first event, 0 without the extension.
  int shapeEvent_ = 0;
  QTimer check_;
  bool scheduled_ = false;
  bool running_ = false;
};

}  // namespace tolvani
