// The full-screen window of saver mode: it covers the primary screen above every other
// window, hides the cursor, drives the show with one timer and asks to close on any key, any
// of the three mouse buttons, any movement of the mouse and the loss of activation. Closing
// verifies the screen-saver password first when the system uses one.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/auth/password_services.h"
#include "platform/crt_random.h"
#include "platform/image_surface.h"
#include "platform/session/display_session.h"
#include "saver/exit_policy.h"
#include "saver/saver_show.h"
#include "saver/show_presenter.h"

namespace tolvani {

// The window's ways to the platform. Each one left empty does the platform's own thing;
// tests give their own.
struct SaverWindowHooks {
  // Shows a message box owned by the window.
  std::function<void(const QString& text, const QString& caption)> messageBox;
  // Moves the cursor to a point of the window, in its device pixels.
  std::function<void(QPoint)> setCursorPos;
  // Where the pointer stands in the window's device pixels when it is shown, or nothing
  // where the platform cannot say (Wayland).
  std::function<std::optional<QPoint>()> pointerPosition;
};

class SaverWindow : public QWidget {
  Q_OBJECT

 public:
  // Reads the saver's settings from the store and seeds the generator with the time.
  SaverWindow(const SettingsStore& store, const SayingTables& tables, PasswordServices& passwords,
              SaverWindowHooks hooks = {});
  ~SaverWindow() override;

  // Creates the window over the primary screen and starts the show; false when there is no
  // screen to cover. (A locked screen is the lock's own program: this window never locks.)
  bool create();

  // A close from outside, or one of the saver's own windows: a close request made now.
  void onClose();
  bool verifyPassword();
  void onMouseMove(QPoint point);
  // The pointer came into one of the saver's windows at a point of this one, in device
  // pixels: the first position, when none is known yet.
  void onPointerEnter(QPoint point);
  void onActivate(bool active);
  void onActivateApp(bool active);
  void onKey();
  void onButton(Qt::MouseButton button);
  // Whether w is the saver window or one of its covers.
  bool isOwnWindow(const QWidget* w) const;
  // A point of the window in the device pixels that the show and the first position use.
  QPoint devicePoint(QPointF logical) const;

  bool verifyingPassword() const { return policy_.verifying(); }
  QPoint firstMousePos() const { return policy_.firstPosition(); }

  const SaverShow& saverShow() const { return show_; }
  const QImage& image() const;
  int closeRequests() const { return closeRequests_; }
  bool isDestroyed() const { return destroyed_; }

 signals:
  // The window has been destroyed after an accepted close: the run is over.
  void windowDestroyed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  QPaintEngine* paintEngine() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  SaverWindow(const SettingsStore& store, const Settings& saverSettings, const SayingTables& tables,
              PasswordServices& passwords, SaverWindowHooks hooks);
  void onCreate(const QRect& geometry);
  // The show on windows of a Wayland connection of the saver's own; false where they cannot
  // be had, and Qt's windows show it.
  bool showOnOwnWindows(const QRect& geometry);
  // Posts the request; onClose handles it later, unless it is to be dropped by then.
  void requestClose(ExitPolicy::Request request);
  void destroyWindow();
  int dpi() const;

  const SettingsStore& store_;
  // What the session lets the window do, and how: its cover, its writer, its keys.
  const DisplaySession session_;
  SaverWindowHooks hooks_;
  const int timerPeriod_;
  CrtRandom random_;
  SaverShow show_;
  PasswordServices& passwords_;
  ExitPolicy policy_;
  // Past Qt's backing store where a writer reaches the window (X11, Wayland).
  ShowPresenter* presenter_ = nullptr;
  std::vector<QWidget*> covers_;
  // Where the show has windows of its own (Wayland), this one is never shown.
  std::shared_ptr<WaylandShowWindows> ownWindows_;
  int closeRequests_ = 0;
  bool destroyed_ = false;
  bool focusTaken_ = false;
};

}  // namespace tolvani
