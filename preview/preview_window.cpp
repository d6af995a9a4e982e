#include "preview/preview_window.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "platform/image_surface.h"
#include "platform/screen_pixels.h"
#include "platform/session/display_session.h"
#include "platform/x11/host_window.h"
#include "preview/preview_picture.h"

namespace tolvani {

PreviewWindow::PreviewWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Preview"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_NativeWindow);
}

bool PreviewWindow::create(unsigned long host) {
  const auto info = x11WindowInfo(host);
  if (!info) return false;
  QWindow* hostWindow = QWindow::fromWinId(WId(host));
  if (!hostWindow) return false;
  winId();
  windowHandle()->setParent(hostWindow);
  presenter_ = new ShowPresenter(
      nullptr, DisplaySession::current().pictureWriter(this), [this] { return deviceDpi(screen()); }, {}, this);
  setGeometry(info->rect);
  auto* watcher = new X11HostWatcher(host, false, this);
  connect(watcher, &X11HostWatcher::hostDestroyed, this, &PreviewWindow::hostDestroyed);
  // A child does not follow its host by itself.
  connect(watcher, &X11HostWatcher::resized, this, [this](QSize size) { resize(size); });
  // Qt would answer an exposure from its backing store; the picture is drawn afresh instead,
  // so a repaint shows the settings as they are now.
  windowHandle()->installEventFilter(this);
  show();
  return true;
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose) update();
  return QWidget::eventFilter(watched, event);
}

void PreviewWindow::paintEvent(QPaintEvent* event) {
  if (!presenter_) return;
  // Every repaint draws the whole picture afresh, with the settings as they are now.
  presenter_->redraw(size(), [this](ImageSurface& surface) {
    SettingsStore store;
    store.sync();  // picks up what the settings dialog wrote since the last repaint
    drawPreviewPicture(surface, rect(), readPreviewSettings(store));
  });
  if (!presenter_->writesDirectly()) presenter_->paintOnto(this, event->rect());
}

QPaintEngine* PreviewWindow::paintEngine() const {
  // No engine: Qt then keeps no backing store and leaves the painting to paintEvent.
  return presenter_ && presenter_->writesDirectly() ? nullptr : QWidget::paintEngine();
}

}  // namespace tolvani
