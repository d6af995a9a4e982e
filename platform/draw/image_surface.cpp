#include "platform/image_surface.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/draw/pixel_rows.h"
#include "platform/draw/rect_clip.h"
#include "platform/screen_copy.h"

namespace tolvani {
namespace {

const LogFont kDefaultFont{};

}  // namespace

ImageSurface::ImageSurface(QImage& image, int dpi, InkMap* ink, ShapeCache* shapes)
    : image_(image),
      ink_(ink && ink->covers(image.size()) ? ink : nullptr),
      dpi_(dpi),
      font_(&kDefaultFont),
      changes_(image.size()),
      shapes_(shapes) {}

ImageSurface::~ImageSurface() { drawPending(); }

int ImageSurface::width() const { return image_.width(); }
int ImageSurface::height() const { return image_.height(); }
int ImageSurface::logPixelsY() const { return dpi_; }

void ImageSurface::setBkMode(BackgroundMode mode) { bkMode_ = mode; }
void ImageSurface::setTextColor(Colour colour) { textColour_ = colour; }

const LogFont* ImageSurface::selectFont(const LogFont* font) {
  const LogFont* previous = font_;
  font_ = font ? font : &kDefaultFont;
  shapedFor_ = nullptr;
  return previous;
}

Pen ImageSurface::selectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush ImageSurface::selectBrush(const Brush& brush) { return std::exchange(brush_, brush); }
LogFont ImageSurface::currentFont() const { return *font_; }

std::uint32_t* ImageSurface::firstRow() {
  // bits() detaches a shared image once; scanLine would check on every row.
  if (!bits_) bits_ = reinterpret_cast<std::uint32_t*>(image_.bits());
  return bits_;
}

void ImageSurface::beforeCompared() {
  if (!screen_) return;
  // Once is enough: nothing is left out of the copy again before the owner takes the changes.
  screen_->beforeDrawing(image_, &changes_);
  screen_ = nullptr;
}

QPainter& ImageSurface::painter() {
  beforeCompared();
  if (!painter_) {
    row(0);  // the painter and the direct writes must see the same, detached, pixels
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
  }
  return *painter_;
}

// Callers must do clipping. Only pixels of another colour are written, and only they count
// as changed: a fill of black over black changes nothing.
void ImageSurface::fill(const QRect& rect, Colour colour) {
  if (rect.isEmpty()) return;
  const std::uint32_t pixel = toImagePixel(colour);
  if (!ink_ || pixel != kBlackPixel) {
    fillRows(rect, pixel);
    addInk(rect, pixel);
    return;
  }
  // Black goes only where there may be ink. What it changes is reported row by row, as pieces
  // to compare: a thin fill across a band (the horizontal stripes) is then compared in its rows,
  // not in all of the band's.
  changes_.setPiecesCompared(true);
  for (int top = rect.top(); top <= rect.bottom();) {
    const int bottom =
        std::min(rect.bottom(), top - top % InkMap::kBandRows + InkMap::kBandRows - 1);
    const InkMap::Columns& c = ink_->band(top);
    const int left = std::max(rect.left(), c.left);
    const int right = std::min(rect.right(), c.right);
    if (left <= right) fillRows(QRect(QPoint(left, top), QPoint(right, bottom)), pixel, true);
    top = bottom + 1;
  }
  ink_->clear(rect);
}

void ImageSurface::fillRows(const QRect& rect, std::uint32_t pixel, bool asPieces) {
  const std::ptrdiff_t stride = image_.bytesPerLine() / 4;
  std::uint32_t* p = row(rect.top()) + rect.left();
  if (rect.width() == 1) {
    const int n = rect.height();
    for (int i = 0; i < n; ++i, p += stride) {
      if (i + kRowsAhead < n) __builtin_prefetch(p + kRowsAhead * stride, 1);
      if (*p == pixel) continue;
      *p = pixel;
      if (asPieces) {
        changes_.addPiece(rect.top() + i, rect.left(), rect.left());
      } else {
        markRow(rect.top() + i, rect.left(), rect.left());
      }
    }
    return;
  }
  for (int i = 0; i < rect.height(); ++i, p += stride) {
    const Span span = differing(p, std::size_t(rect.width()), pixel);
    if (span.empty()) continue;
    fillPixels(p + span.first, std::size_t(span.last - span.first + 1), pixel);
    if (asPieces) {
      changes_.addPiece(rect.top() + i, rect.left() + int(span.first),
                        rect.left() + int(span.last));
    } else {
      markRow(rect.top() + i, rect.left() + int(span.first), rect.left() + int(span.last));
    }
  }
}

void ImageSurface::fillSolidRect(int x, int y, int cx, int cy, Colour colour) {
  drawPendingText();
  if (gathering_ && cx == 1) {
    const QRect r = clipped(x, y, cx, cy, width(), height());
    if (!r.isEmpty()) {
      columns_.push_back({r.left(), r.top(), r.top(), r.bottom(), 0, toImagePixel(colour)});
    }
    return;
  }
  drawPendingColumns();
  fill(clipped(x, y, cx, cy, width(), height()), colour);
}

void ImageSurface::patBlt(int x, int y, int cx, int cy) {
  drawPending();
  // A solid brush looks the same from any origin.
  fill(clipped(x, y, cx, cy, width(), height()), brush_.colour);
}

void ImageSurface::bitBlt(int x, int y, int cx, int cy, int srcX, int srcY, RasterOp op) {
  drawPending();
  // Destination pixels whose source lies outside the image keep their value.
  const std::int64_t offsetX = std::int64_t(x) - srcX;
  const std::int64_t offsetY = std::int64_t(y) - srcY;
  const QRect dest =
      clipped(x, y, cx, cy, width(), height())
          .intersected(clipped(offsetX, offsetY, width(), height(), width(), height()));
  if (dest.isEmpty()) return;

  const std::uint32_t mask = toImagePixel(brush_.colour);
  const std::ptrdiff_t stride = image_.bytesPerLine() / 4;
  const bool merge = op == RasterOp::MergeCopy;
  if (offsetX == 0 && offsetY == 0) {
    // Onto itself: only the merge changes anything.
    if (merge) {
      std::uint32_t* p = row(dest.top()) + dest.left();
      for (int i = 0; i < dest.height(); ++i, p += stride) {
        // Black stays black: only the ink can fade.
        int from = dest.left();
        int to = dest.right();
        if (ink_) {
          from = std::max(from, ink_->band(dest.top() + i).left);
          to = std::min(to, ink_->band(dest.top() + i).right);
          if (from > to) continue;
        }
        const Span span = andPixels(p + (from - dest.left()), std::size_t(to - from + 1), mask);
        if (!span.empty()) markRow(dest.top() + i, from + int(span.first), from + int(span.last));
      }
    }
    return;
  }

  // Rows are taken in the order that reads each source row before it is overwritten;
  // memmove does the same within a row. Of a row, only the columns where the source or the
  // destination may hold ink can change: elsewhere black moves onto black. A row that already
  // equals its source (most of a scroll) is neither written nor counted as changed.
  // Within the image both offsets are less than its size.
  const int dx = int(offsetX);
  const int dy = int(offsetY);
  for (int i = 0; i < dest.height(); ++i) {
    const int r = dy > 0 ? dest.bottom() - i : dest.top() + i;
    const int sourceRow = r - dy;
    int left = dest.left();
    int right = dest.right();
    if (ink_) {
      const InkMap::Columns& to = ink_->band(r);
      const InkMap::Columns& from = ink_->band(sourceRow);
      left = std::numeric_limits<int>::max();
      right = std::numeric_limits<int>::min();
      if (!to.empty()) {
        left = to.left;
        right = to.right;
      }
      if (!from.empty()) {
        left = std::min(left, from.left + dx);
        right = std::max(right, from.right + dx);
      }
      left = std::max(left, dest.left());
      right = std::min(right, dest.right());
      if (left > right) continue;
    }
    std::uint32_t* to = row(r) + left;
    const std::uint32_t* from = row(sourceRow) + (left - dx);
    const std::size_t n = std::size_t(right - left + 1);
    if (merge) {
      std::memmove(to, from, n * sizeof(std::uint32_t));
      andPixels(to, n, mask);
    } else {
      if (std::memcmp(to, from, n * sizeof(std::uint32_t)) == 0) continue;
      std::memmove(to, from, n * sizeof(std::uint32_t));
    }
    markRow(r, left, right);
  }
  if (ink_) ink_->move(dest, dx, dy);
}

void ImageSurface::moveTo(int x, int y) { position_ = QPoint(x, y); }

void ImageSurface::lineTo(int x, int y) {
  drawPendingText();
  const QPoint from = position_;
  const QPoint to(x, y);
  position_ = to;
  if (from == to) return;
  if (pen_.width <= 1) {
    plotThinLine(from, to);
    return;
  }
  drawPendingColumns();
  QPainter& p = painter();
  p.setPen(QPen(toQColor(pen_.colour), pen_.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painterColour_.reset();
  p.drawLine(from, to);
  const int margin = pen_.width / 2 + 2;
  const QRect box = spanning(from, to).adjusted(-margin, -margin, margin, margin);
  touched(box, toImagePixel(pen_.colour));
}

// Bresenham over every octant, stopping before the last point.
void ImageSurface::plotThinLine(QPoint from, QPoint to) {
  const QRect box = spanning(from, to);
  if (!box.intersects(image_.rect())) return;
  const std::uint32_t pixel = toImagePixel(pen_.colour);
  const std::int64_t w = width();
  const std::int64_t h = height();
  const std::ptrdiff_t stride = image_.bytesPerLine() / 4;
  std::uint32_t* const bits = row(0);

  std::int64_t px = from.x();
  std::int64_t py = from.y();
  const std::int64_t dx = std::abs(std::int64_t(to.x()) - px);
  const std::int64_t dy = -std::abs(std::int64_t(to.y()) - py);
  const int sx = from.x() < to.x() ? 1 : -1;
  const int sy = from.y() < to.y() ? 1 : -1;

  if (dx == -dy) {
    // At 45° Bresenham takes one diagonal step per point: clip the run of points to the image
    // once instead of testing every point.
    auto inside = [](std::int64_t start, int step, std::int64_t size, std::int64_t& low,
                     std::int64_t& high) {
      if (step > 0) {
        low = std::max(low, -start);
        high = std::min(high, size - 1 - start);
      } else {
        low = std::max(low, start - (size - 1));
        high = std::min(high, start);
      }
    };
    std::int64_t low = 0;
    std::int64_t high = dx - 1;
    inside(px, sx, w, low, high);
    inside(py, sy, h, low, high);
    if (gathering_) {
      if (low <= high) {
        const int first = int(py + sy * low);
        const int last = int(py + sy * high);
        columns_.push_back({int(px + sx * low), first, std::min(first, last), std::max(first, last),
                            sx * sy, pixel});
      }
      return;
    }
    drawPendingColumns();
    if (low <= high) {
      std::uint32_t* p = bits + (py + sy * low) * stride + (px + sx * low);
      const std::ptrdiff_t step = sy * stride + sx;
      std::int64_t t = low;
      for (; t + kRowsAhead <= high; ++t, p += step) {
        __builtin_prefetch(p + kRowsAhead * step, 1);
        *p = pixel;
      }
      for (; t <= high; ++t, p += step) *p = pixel;
    }
    touched(box, pixel);
    return;
  }

  drawPendingColumns();
  std::int64_t error = dx + dy;
  while (px != to.x() || py != to.y()) {
    if (std::uint64_t(px) < std::uint64_t(w) && std::uint64_t(py) < std::uint64_t(h))
      bits[py * stride + px] = pixel;
    const std::int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      px += sx;
    }
    if (twice <= dx) {
      error += dx;
      py += sy;
    }
  }
  touched(box, pixel);
}

void ImageSurface::drawPendingColumns() {
  if (columns_.empty()) return;
  int first = height();
  int last = -1;
  bool allBlack = true;
  // Where a walk would cross row 0: walks of one slope in this order (the stripes of a frame)
  // cross every band in the same order, so those that can meet a band's ink are one run of
  // them, found by halving instead of looking at every walk in every band.
  const auto crossing = [](const PendingColumn& c) { return c.x - c.slope * c.y; };
  bool ordered = true;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const PendingColumn& c = columns_[i];
    first = std::min(first, c.top);
    last = std::max(last, c.bottom);
    allBlack = allBlack && c.pixel == kBlackPixel;
    if (i > 0) {
      ordered = ordered && c.slope == columns_[0].slope && crossing(c) >= crossing(columns_[i - 1]);
    }
    const int x0 = c.x + c.slope * (c.top - c.y);
    const int x1 = c.x + c.slope * (c.bottom - c.y);
    addInk(QRect(QPoint(std::min(x0, x1), c.top), QPoint(std::max(x0, x1), c.bottom)), c.pixel);
  }
  // Band by band: a band without ink takes no work when everything is black, and of the
  // others only the walks that cross the band's ink are followed. Within a band each walk
  // is drawn down its rows in the order the walks came, so that a later one still wins a
  // pixel; the band's eight rows stay in the cache meanwhile. Black walks go to the screen as
  // they are: they leave the screen's copy as it is.
  std::uint32_t* const bits = allBlack ? sentRows(Sent::Walks) : row(0);
  const std::ptrdiff_t stride = image_.bytesPerLine() / 4;
  for (int top = first; top <= last;) {
    const int bottom = std::min(last, top - top % InkMap::kBandRows + InkMap::kBandRows - 1);
    const InkMap::Columns* ink = ink_ ? &ink_->band(top) : nullptr;
    const int bandTop = top;
    top = bottom + 1;
    if (allBlack && ink && ink->empty()) continue;
    auto from = columns_.cbegin();
    auto to = columns_.cend();
    if (allBlack && ink && ordered) {
      // Over the band a walk lies between its crossing + these shifts.
      const int slope = columns_.front().slope;
      const int lowShift = std::min(slope * bandTop, slope * bottom);
      const int highShift = std::max(slope * bandTop, slope * bottom);
      from = std::partition_point(
          from, to, [&](const PendingColumn& c) { return crossing(c) + highShift < ink->left; });
      to = std::partition_point(
          from, to, [&](const PendingColumn& c) { return crossing(c) + lowShift <= ink->right; });
    }
    int left = width();
    int right = -1;
    int firstChanged = bottom + 1;
    int lastChanged = bandTop - 1;
    // Walks all of one colour cannot set a pixel back: the pixels they changed are the band's
    // changes, and go out as they are. Others are compared in the span they reach.
    const bool exact = allBlack;
    const auto changedAt = [&](int x, int y) {
      left = std::min(left, x);
      right = std::max(right, x);
      firstChanged = std::min(firstChanged, y);
      lastChanged = std::max(lastChanged, y);
    };
    for (auto it = from; it != to; ++it) {
      const PendingColumn& c = *it;
      if (c.bottom < bandTop || c.top > bottom) continue;
      const int y0 = std::max(bandTop, c.top);
      const int y1 = std::min(bottom, c.bottom);
      // Black needs no drawing where the picture is black already.
      const bool overInk = ink && c.pixel == kBlackPixel;
      if (overInk) {
        const int x0 = c.x + c.slope * (y0 - c.y);
        const int x1 = c.x + c.slope * (y1 - c.y);
        if (std::max(x0, x1) < ink->left || std::min(x0, x1) > ink->right) continue;
      }
      if (c.slope == 0) {
        // A column (the vertical stripes): one place, known to lie over the ink, down its rows.
        std::uint32_t* pixel = bits + std::ptrdiff_t(y0) * stride + c.x;
        int changedFrom = y1 + 1;
        int changedTo = y0 - 1;
        int count = 0;
        for (int y = y0; y <= y1; ++y, pixel += stride) {
          if (*pixel == c.pixel) continue;
          *pixel = c.pixel;
          changedFrom = std::min(changedFrom, y);
          changedTo = y;
          ++count;
        }
        if (changedTo < changedFrom) continue;
        if (exact) {
          changes_.addWalk({c.x, changedFrom, changedTo, 0, count, c.pixel});
        } else {
          changedAt(c.x, changedFrom);
          changedAt(c.x, changedTo);
        }
        continue;
      }
      // A 45° line: reported in walks that keep to one tile each, from the first changed pixel
      // to the last; what it passes over between them is its colour already.
      ChangedArea::Walk walk{0, -1, -1, c.slope, 0, c.pixel};
      for (int y = y0; y <= y1; ++y) {
        const int x = c.x + c.slope * (y - c.y);
        if (overInk && (x < ink->left || x > ink->right)) continue;
        std::uint32_t& pixel = bits[std::ptrdiff_t(y) * stride + x];
        if (pixel == c.pixel) continue;
        pixel = c.pixel;
        if (!exact) {
          changedAt(x, y);
          continue;
        }
        if (walk.top >= 0 && x / ChangedArea::kBandRows != walk.x / ChangedArea::kBandRows) {
          changes_.addWalk(walk);
          walk.top = -1;
        }
        if (walk.top < 0) {
          walk.x = x;
          walk.top = y;
          walk.changed = 0;
        }
        walk.bottom = y;
        ++walk.changed;
      }
      if (walk.top >= 0) changes_.addWalk(walk);
    }
    // A band's changes are one span of columns: its first and last changed rows say it all.
    if (right >= 0) {
      markRow(firstChanged, left, right);
      markRow(lastChanged, left, right);
    }
  }
  columns_.clear();
}

void ImageSurface::beginBatch() { gathering_ = true; }

void ImageSurface::endBatch() {
  gathering_ = false;
  drawPending();
}

void ImageSurface::invalidateAll(bool erase) {
  // All of the picture is compared.
  beforeCompared();
  invalidated_ = true;
  eraseRequested_ = eraseRequested_ || erase;
}

}  // namespace tolvani
