#include "saver/saver_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/image_surface.h"
#include "platform/screen_pixels.h"
#include "platform/session/display_session.h"
#include "saver/framed_message.h"

namespace tolvani {
namespace {

// The text of a check that could not be made.
const QString kNoRoutineText = QStringLiteral(u"Password Verify Routineが取得できません");
const QString kErrorCaption = QStringLiteral("ERROR");

// A black window over a screen other than the primary one, so that nothing stays visible
// there; its input is the saver's input.
class CoverWindow : public QWidget {
 public:
  explicit CoverWindow(SaverWindow* saver)
      : QWidget(saver, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
        saver_(saver) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setCursor(Qt::BlankCursor);
    setMouseTracking(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
  }

 protected:
  void keyPressEvent(QKeyEvent*) override { saver_->onKey(); }
  void mousePressEvent(QMouseEvent* event) override { saver_->onButton(event->button()); }
  void mouseMoveEvent(QMouseEvent* event) override {
    saver_->onMouseMove(saver_->devicePoint(saver_->mapFromGlobal(event->globalPosition())));
  }
  void enterEvent(QEnterEvent* event) override {
    saver_->onPointerEnter(saver_->devicePoint(saver_->mapFromGlobal(event->globalPosition())));
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    saver_->onClose();
  }

 private:
  SaverWindow* saver_;
};

// The lock's messages: past the window manager and kept above every window, the saver's and
// its covers included, or the user would never see them. Without a frame the caption is
// drawn as the box's heading.
class LockMessageBox : public QMessageBox {
 public:
  LockMessageBox(const QString& text, const QString& caption, QWidget* owner,
                 const DisplaySession& session)
      : QMessageBox(QMessageBox::NoIcon, caption, QString(), QMessageBox::Ok, owner,
                    Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::X11BypassWindowManagerHint),
        session_(session) {
    setFramedMessage(*this, text, caption);
    session_.keepAbove(this, KeptAbove::EveryOtherWindow);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!focusTaken_) {
      // Viewable now: the keys (Enter for OK) come here through the saver's grabs.
      focusTaken_ = true;
      session_.takeFocus(this);
      activateWindow();
    }
    QMessageBox::paintEvent(event);
  }

 private:
  DisplaySession session_;
  bool focusTaken_ = false;
};

}  // namespace

SaverWindow::SaverWindow(const SettingsStore& store, const SayingTables& tables,
                         PasswordServices& passwords, SaverWindowHooks hooks)
    : SaverWindow(store, readSaverSettings(store), tables, passwords, std::move(hooks)) {}

SaverWindow::SaverWindow(const SettingsStore& store, const Settings& saverSettings,
                         const SayingTables& tables, PasswordServices& passwords,
                         SaverWindowHooks hooks)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      store_(store),
      session_(DisplaySession::current()),
      hooks_(std::move(hooks)),
      timerPeriod_(saverSettings.speed),
      random_(std::uint32_t(std::time(nullptr))),
      show_(saverSettings, tables, random_),
      passwords_(passwords) {
  setWindowTitle(QStringLiteral(" "));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setCursor(Qt::BlankCursor);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  if (!hooks_.messageBox) {
    hooks_.messageBox = [this](const QString& text, const QString& caption) {
      LockMessageBox box(text, caption, this, session_);
      box.exec();
    };
  }
  if (!hooks_.setCursorPos) {
    hooks_.setCursorPos = [this](QPoint p) {
      QCursor::setPos(mapToGlobal((QPointF(p) / devicePixelRatio()).toPoint()));
    };
  }
  if (!hooks_.pointerPosition) hooks_.pointerPosition = [this] { return session_.pointerIn(this); };
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { onActivateApp(state == Qt::ApplicationActive); });
}

SaverWindow::~SaverWindow() = default;

bool SaverWindow::create() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  const QRect geometry = screen->geometry();
  if (geometry.isEmpty()) return false;
  setGeometry(geometry);
  if (showOnOwnWindows(geometry)) return true;
  onCreate(geometry);
  for (QScreen* other : QGuiApplication::screens()) {
    if (other == screen) continue;
    auto* cover = new CoverWindow(this);
    covers_.push_back(cover);
    session_.cover(cover, other);
  }
  session_.cover(this, screen);
  raise();
  if (session_.activatesOnShow()) activateWindow();
  session_.keepAbove(this, KeptAbove::OtherPrograms);
  // No motion comes when the window appears: the pointer's place now is the first position,
  // so the user's first real move already ends the saver.
  if (const auto p = hooks_.pointerPosition()) policy_.pointerAtShow(*p);
  return true;
}

void SaverWindow::onCreate(const QRect& geometry) {
  // Without a writer, Qt paints the changed area.
  const auto repaint = [this](const QRect& area) {
    update(QRectF(QPointF(area.topLeft()) / devicePixelRatio(),
                  QSizeF(area.size()) / devicePixelRatio())
               .toAlignedRect());
  };
  presenter_ = new ShowPresenter(
      &show_, session_.pictureWriter(this), [this] { return dpi(); }, {{}, repaint}, this);
  // The picture has the screen's device pixels, so that nothing scales it on the way out.
  const qreal ratio = devicePixelRatio();
  const QSize size(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio));
  presenter_->begin(store_, size, timerPeriodFor(timerPeriod_));
}

bool SaverWindow::showOnOwnWindows(const QRect& geometry) {
  // The password prompt is a Qt window, which must show above the show's: Qt's windows then.
  if (passwords_.passwordInUse()) return false;
  WaylandShowWindows::Input input;
  input.pointerEnter = [this](QPoint p) { onPointerEnter(p); };
  input.pointerMove = [this](QPoint p) {
    // As mouseMoveEvent takes them: signed 16-bit, in device pixels.
    onMouseMove(QPoint(std::int16_t(p.x()), std::int16_t(p.y())));
  };
  input.button = [this](Qt::MouseButton button) { onButton(button); };
  input.key = [this] { onKey(); };
  input.activation = [this](bool active) { onActivate(active); };
  // Posted, as a close message is: the windows go with it, and the compositor's event that
  // asked is still being handed out.
  input.close = [this] {
    QMetaObject::invokeMethod(
        this, [this] { onClose(); }, Qt::QueuedConnection);
  };
  ownWindows_ =
      session_.ownShowWindows({geometry.topLeft(), windowTitle(),
                               QCoreApplication::applicationName(), WaylandShowWindows::qtAppId()},
                              std::move(input));
  if (!ownWindows_) return false;
  presenter_ = new ShowPresenter(
      &show_, ownWindows_->writer(), [this] { return dpi(); }, {}, this);
  presenter_->begin(store_, ownWindows_->pictureSize(), timerPeriodFor(timerPeriod_));
  // Configured already: the black picture goes at once, and the ticks after it.
  presenter_->exposed();
  return true;
}

const QImage& SaverWindow::image() const {
  static const QImage none;
  return presenter_ ? presenter_->picture() : none;
}

int SaverWindow::dpi() const {
  return deviceDpi(screen() ? screen() : QGuiApplication::primaryScreen());
}

QPoint SaverWindow::devicePoint(QPointF logical) const {
  return (logical * devicePixelRatio()).toPoint();
}

QPaintEngine* SaverWindow::paintEngine() const {
  // No engine: Qt then keeps no backing store and leaves the painting to paintEvent.
  return presenter_ && presenter_->writesDirectly() ? nullptr : QWidget::paintEngine();
}

void SaverWindow::paintEvent(QPaintEvent* event) {
  if (!focusTaken_) {
    // The first paint means the window is viewable: it can take the keyboard now.
    focusTaken_ = true;
    session_.takeKeyboard(this);
  }
  if (!presenter_) return;
  if (presenter_->writesDirectly()) {
    presenter_->exposed();
  } else {
    presenter_->paintOnto(this, event->rect());
  }
}

void SaverWindow::requestClose(ExitPolicy::Request request) {
  if (!request) return;
  ++closeRequests_;
  QMetaObject::invokeMethod(
      this,
      [this, r = *request] {
        if (policy_.goesOn(r)) onClose();
      },
      Qt::QueuedConnection);
}

void SaverWindow::onClose() {
  if (destroyed_ || !policy_.goesOn(CloseRequest{})) return;
  if (verifyPassword()) destroyWindow();
}

bool SaverWindow::verifyPassword() {
  if (!passwords_.passwordInUse()) return true;
  // There is no "service missing" that lets the window close: a missing check is a failed
  // check, and a lock opens only for the right password.
  policy_.setVerifying(true);
  const Verification result = passwords_.verifyScreenSavePassword(this);
  // A check that could not be made keeps the saver running: a lock opens only for the right
  // password. Still verifying while the message is up, so its activation closes nothing.
  if (result == Verification::Failed) hooks_.messageBox(kNoRoutineText, kErrorCaption);
  policy_.setVerifying(false);
  hooks_.setCursorPos(policy_.firstPosition());
  return result == Verification::Accepted;
}

void SaverWindow::destroyWindow() {
  destroyed_ = true;
  if (presenter_) presenter_->stop();
  if (ownWindows_) ownWindows_->close();
  for (QWidget* cover : covers_) cover->hide();
  hide();
  emit windowDestroyed();
}

void SaverWindow::onMouseMove(QPoint point) { requestClose(policy_.onMouseMove(point)); }

void SaverWindow::onActivate(bool active) {
  if (active) {
    policy_.onActivated();
  } else {
    requestClose(policy_.onDeactivated(ActivationTarget::Elsewhere));
  }
}

void SaverWindow::onActivateApp(bool active) {
  if (active) {
    policy_.onActivated();
  } else {
    requestClose(policy_.onAppDeactivated());
  }
}

void SaverWindow::onKey() { requestClose(policy_.onKey()); }

void SaverWindow::onButton(Qt::MouseButton button) { requestClose(policy_.onButton(button)); }

bool SaverWindow::isOwnWindow(const QWidget* w) const {
  return w && (w == this || std::find(covers_.begin(), covers_.end(), w) != covers_.end());
}

void SaverWindow::keyPressEvent(QKeyEvent*) { onKey(); }

void SaverWindow::mousePressEvent(QMouseEvent* event) { onButton(event->button()); }

void SaverWindow::onPointerEnter(QPoint point) { policy_.onPointerEnter(point); }

void SaverWindow::enterEvent(QEnterEvent* event) {
  onPointerEnter(devicePoint(event->position()));
  QWidget::enterEvent(event);
}

void SaverWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = devicePoint(event->position());
  // Positions arrive as signed 16-bit client coordinates, in device pixels.
  onMouseMove(QPoint(std::int16_t(p.x()), std::int16_t(p.y())));
}

void SaverWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isVisible()) {
    if (isActiveWindow()) {
      policy_.onActivated();
    } else {
      requestClose(policy_.onDeactivated(isOwnWindow(QApplication::activeWindow())
                                             ? ActivationTarget::OwnWindow
                                             : ActivationTarget::Elsewhere));
    }
  }
  QWidget::changeEvent(event);
}

void SaverWindow::closeEvent(QCloseEvent* event) {
  // A close from the window manager or another program is a close request like any other;
  // only an accepted one destroys the window.
  event->ignore();
  onClose();
}

}  // namespace tolvani
