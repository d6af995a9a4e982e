#include "saver/hosted_show.h"

#include <QTimerEvent>
#include <ctime>

#include "platform/image_surface.h"
#include "saver/image_tick.h"

namespace tolvani {

HostedShow::HostedShow(const SettingsStore& store, const SayingTables& tables, int dpi)
    : HostedShow(store, readSaverSettings(store), tables, dpi) {}

HostedShow::HostedShow(const SettingsStore& store, const Settings& saverSettings,
                       const SayingTables& tables, int dpi)
    : store_(store),
      dpi_(dpi),
      timerPeriod_(timerPeriodFor(saverSettings.speed)),
      random_(std::uint32_t(std::time(nullptr))),
      show_(saverSettings, tables, random_) {
  present = [this](const QImage& picture, const std::vector<QRect>& rects) {
    if (writer_) writer_->put(picture, rects);
  };
}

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
  begin(info->rect.size());
  return true;
}

void HostedShow::begin(QSize size) {
  resizeTo(size);
  {
    ImageSurface surface(image_, dpi_);
    show_.setDisplayFont(
        createDisplayFont(readDisplayFontSettings(store_), surface.currentFont(), dpi_));
  }
  timer_.start(timerPeriod_, Qt::PreciseTimer, this);
  show_.loadUserSayings();
}

void HostedShow::resizeTo(QSize size) {
  // A new size starts a black picture of that size; the show goes on in it.
  image_ = writer_ ? writer_->picture(size) : QImage(size, QImage::Format_RGB32);
  ink_.reset(size);
  ImageSurface surface(image_, dpi_, &ink_);
  eraseBackground(surface, size.width(), size.height());
  show_.setClientSize(size.width(), size.height());
  presentAll();
}

void HostedShow::presentAll() {
  screen_.take(image_, image_.rect());
  present(image_, {image_.rect()});
}

void HostedShow::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  tick();
}

void HostedShow::tick() {
  // Only pixels that differ from the screen are sent: a writing tick sends the strokes of its
  // saying, a transition over a black screen little more than the sayings it wipes.
  if (writer_) writer_->waitUntilRead();
  const ChangedArea changed = tickOnImage(show_, image_, dpi_, &ink_, &shapes_);
  if (changed.isEmpty()) return;
  const std::vector<QRect> rects = screen_.takeChanges(image_, changed);
  if (!rects.empty()) present(image_, rects);
}

}  // namespace tolvani
