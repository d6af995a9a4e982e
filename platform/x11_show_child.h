// The show of a locked screen in a process of its own, so that a fault in its drawing (or in
// the Qt code it runs) cannot open the lock: the lock makes a plain X window inside its cover
// and runs the program itself there as a hosted show (-root -window-id). The window takes no
// input, so the keys and the mouse still reach the cover. A show that ends for any reason is
// started again; until it draws, the window is black. A show that hangs or is stopped only
// freezes the picture.
#pragma once

#include <sys/types.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <string>

class QWidget;

namespace tolvani {

class ShowChild : public QObject {
 public:
  // program: the executable to run as the show (the program's own).
  ShowChild(QWidget* cover, std::string program);
  ~ShowChild() override;

  // Makes the window inside the cover and starts the show; false off X11.
  bool start();
  // Ends the show and its window.
  void stop();

  // The show's process, or -1 while none runs.
  pid_t pid() const { return pid_; }

 private:
  void watch();
  void makeWindow();
  void spawn();
  void endChild();

  QWidget* cover_;
  std::string program_;
  unsigned parent_ = 0;
  unsigned window_ = 0;
  pid_t pid_ = -1;
  QTimer watch_;
  QElapsedTimer sinceSpawn_;
  bool running_ = false;
};

}  // namespace tolvani
