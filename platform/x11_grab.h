// The X11 side of the lock: the keyboard and the pointer grabbed for the saver's window so that
// no other client and no window-manager shortcut sees input, and a window of the saver's own
// (the password prompt) kept above everything, the saver included.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class QWidget;

namespace tolvani {

// Grabs both devices for a window and holds them until release() or its end. Attempts repeat
// until the limit while another client holds a device or the window is not viewable yet;
// failed() comes when both cannot be had (what was had is let go again), locked() when they
// are. Grabs use owner events, so the saver's own windows get their input as usual: the
// prompt receives the keys once it has the focus.
class InputLock : public QObject {
  Q_OBJECT

 public:
  InputLock(QWidget* window, std::chrono::milliseconds limit);
  ~InputLock() override;

  // Starts the attempts; the first one runs from the event loop.
  void start();
  // Grabs again what is held, in case something let a device go (the same client may
  // re-grab freely).
  void reassert();
  // Once locked: grabs both devices again, whether or not they seem held (X lets a grab go
  // when its window is unmapped). A device that another client took meanwhile is simply not
  // held until a later call; once locked the lock never gives up.
  void retake();
  void release();
  bool held() const { return keyboard_ && pointer_; }

 signals:
  void locked();
  void failed(const QString& message);

 private:
  void attempt();

  QWidget* window_;
  std::chrono::milliseconds limit_;
  QTimer retry_;
  QElapsedTimer since_;
  bool keyboard_ = false;
  bool pointer_ = false;
  bool established_ = false;
  // The last status X gave for each device that was refused.
  int keyboardStatus_ = 0;
  int pointerStatus_ = 0;
};

}  // namespace tolvani
