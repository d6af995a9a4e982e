#include "saver/show_presenter.h"

#include <QPainter>
#include <QTimerEvent>
#include <QWidget>

#include "saver/image_tick.h"

namespace tolvani {
namespace {

QRectF scaled(const QRectF& r, qreal factor) {
  return QRectF(r.topLeft() * factor, r.size() * factor);
}

}  // namespace

ShowPresenter::ShowPresenter(SaverShow* show, std::unique_ptr<PictureWriter> writer,
                             std::function<int()> screenDpi, Hooks hooks, QObject* parent)
    : QObject(parent),
      show_(show),
      writer_(std::move(writer)),
      dpi(std::move(screenDpi)),
      present(std::move(hooks.present)),
      repaint(std::move(hooks.repaint)) {
  if (!present) {
    present = [this](const QImage& picture, const std::vector<QRect>& rects) {
      put(picture, rects);
    };
  }
}

ShowPresenter::~ShowPresenter() = default;

void ShowPresenter::put(const QImage& picture, const std::vector<QRect>& rects) {
  if (writer_) writer_->put(picture, rects);
}

void ShowPresenter::begin(const SettingsStore& store, QSize size, int period) {
  resize(size);
  {
    ImageSurface surface(picture_, dpi(), &ink_);
    show_->setDisplayFont(createDisplayFont(readDisplayFontSettings(store), surface.currentFont(),
                                            surface.logPixelsY()));
  }
  period_ = std::chrono::milliseconds(period);
  next_ = std::chrono::steady_clock::now() + period_;
  scheduleNext();
  show_->loadUserSayings();
}

void ShowPresenter::resize(QSize size) {
  // The copy takes what it left out while the picture still shows it.
  screen_.beforeDrawing(picture_);
  // The picture has the screen's device pixels, so that nothing scales it on the way out.
  picture_ = writer_ ? writer_->picture(size) : QImage(size, QImage::Format_RGB32);
  ink_.reset(size);
  ImageSurface surface(picture_, dpi(), &ink_);
  eraseBackground(surface, size.width(), size.height());
  if (show_) show_->setClientSize(size.width(), size.height());
}

void ShowPresenter::exposed() {
  if (!writer_ && repaint) {
    repaint(picture_.rect());
    return;
  }
  exposedOnce_ = true;
  if (keepsScreen()) {
    picture_ = writer_->drawingPicture();
  } else {
    screen_.take(picture_, picture_.rect());
  }
  present(picture_, {picture_.rect()});
}

bool ShowPresenter::keepsScreen() const { return writer_ && writer_->keepsScreen(); }

void ShowPresenter::beforeDrawing() {
  if (!writer_) return;
  writer_->waitUntilRead();
  // The writer's picture may have moved to another buffer since the last put.
  if (writer_->keepsScreen()) picture_ = writer_->drawingPicture();
}

void ShowPresenter::stop() {
  timer_.stop();
  running_ = std::chrono::milliseconds(-1);
}

void ShowPresenter::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  timerTick();
}

void ShowPresenter::timerTick() {
  show_->countIdleTicks(sleptThrough_);
  tick();
  // Changes that wait for the display need the next tick, drawing or not.
  sleptThrough_ = writer_ && writer_->holdsChanges() ? 0 : show_->idleTicksAhead();
  next_ += period_ * (1 + sleptThrough_);
  // Late by more than that (a busy machine): from now on, as a periodic timer does.
  const auto now = std::chrono::steady_clock::now();
  if (next_ < now) {
    next_ = now + period_;
  } else if (sleptThrough_ == 0 && running_ == period_ && timer_.isActive()) {
    // A timer started at one period fires within the millisecond after next_ (the wait is
    // rounded up) and then a period after each timeout: it is on the grid already, and a new
    // one would cost the dispatcher a timer taken down and set up again every tick.
    return;
  }
  scheduleNext();
}

void ShowPresenter::scheduleNext() {
  const auto wait = std::max(
      std::chrono::ceil<std::chrono::milliseconds>(next_ - std::chrono::steady_clock::now()),
      std::chrono::milliseconds(0));
  timer_.start(int(wait.count()), Qt::PreciseTimer, this);
  running_ = wait;
}

void ShowPresenter::tick() {
  beforeDrawing();
  // Whether the changes go into screen_: the tick's drawing then keeps it up to date.
  const bool compared = exposedOnce_ && (writer_ || !repaint) && !keepsScreen();
  const ChangedArea changed =
      tickOnImage(*show_, picture_, dpi(), &ink_, &shapes_, compared ? &screen_ : nullptr);
  if (changed.isEmpty()) {
    putWaiting();
    return;
  }
  if (!writer_ && repaint) {
    repaint(changed.bounds());
    return;
  }
  if (!exposedOnce_) return;
  // Only pixels that differ from the screen are sent: a writing tick sends the strokes of its
  // saying, a transition over a black screen little more than the sayings it wipes.
  const std::vector<QRect> rects = keepsScreen() ? writer_->changesOnScreen(picture_, changed)
                                                 : screen_.takeWatchedChanges(picture_, changed);
  if (rects.empty()) {
    putWaiting();
  } else {
    present(picture_, rects);
  }
}

void ShowPresenter::putWaiting() {
  if (writer_ && writer_->holdsChanges()) writer_->put(picture_, {});
}

void ShowPresenter::redraw(QSize size, const std::function<void(ImageSurface&)>& draw) {
  screen_.beforeDrawing(picture_);
  beforeDrawing();
  if (picture_.size() != size) {
    picture_ = writer_ ? writer_->picture(size) : QImage(size, QImage::Format_RGB32);
  }
  {
    ImageSurface surface(picture_, dpi());
    draw(surface);
  }
  if (writer_) present(picture_, {picture_.rect()});
}

void ShowPresenter::paintOnto(QWidget* widget, const QRect& area) const {
  QPainter painter(widget);
  const qreal ratio = widget->devicePixelRatio();
  const QRect source = scaled(area, ratio).toAlignedRect() & picture_.rect();
  painter.drawImage(scaled(source, 1 / ratio), picture_, source);
}

}  // namespace tolvani
