#include "saver/hosted_show.h"

#include <QTimerEvent>
#include <ctime>

#include "platform/image_surface.h"

namespace tolvani {

HostedShow::HostedShow(const SettingsStore& store, const SayingTables& tables, int dpi)
    : store_(store),
      dpi_(dpi),
      random_(std::uint32_t(std::time(nullptr))),
      show_(readSaverSettings(store), tables, random_) {}

HostedShow::~HostedShow() = default;

bool HostedShow::start(unsigned long window) {
  const auto info = x11WindowInfo(window);
  if (!info || (info->depth != 24 && info->depth != 32) || info->rect.isEmpty()) return false;
  writer_ = std::make_unique<X11ImageWriter>(window);
  auto* watcher = new X11HostWatcher(window, true, this);
  connect(watcher, &X11HostWatcher::hostDestroyed, this, &HostedShow::hostDestroyed);
  connect(watcher, &X11HostWatcher::resized, this, [this](QSize size) {
    if (size != image_.size()) resizeTo(size);
  });
  connect(watcher, &X11HostWatcher::exposed, this, &HostedShow::presentAll);

  resizeTo(info->rect.size());
  {
    ImageSurface surface(image_, dpi_);
    show_.setDisplayFont(
        createDisplayFont(readDisplayFontSettings(store_), surface.currentFont(), dpi_));
  }
  timer_.start(timerPeriodFor(readSaverSettings(store_).speed), Qt::PreciseTimer, this);
  show_.loadUserSayings();
  return true;
}

void HostedShow::resizeTo(QSize size) {
  // A new size starts a black picture of that size; the show goes on in it.
  image_ = QImage(size, QImage::Format_RGB32);
  ImageSurface surface(image_, dpi_);
  eraseBackground(surface, size.width(), size.height());
  show_.setClientSize(size.width(), size.height());
  presentAll();
}

void HostedShow::presentAll() {
  if (writer_) writer_->put(image_, image_.rect());
}

void HostedShow::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  ImageSurface surface(image_, dpi_);
  show_.onTimer(surface);
  if (surface.invalidated()) {
    if (surface.eraseRequested()) eraseBackground(surface, image_.width(), image_.height());
    presentAll();
  } else if (!surface.dirtyRect().isEmpty()) {
    writer_->put(image_, surface.dirtyRect());
  }
}

}  // namespace tolvani
