#include "platform/image_surface.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp932.h"
#include "platform/font_faces.h"

namespace tolvani {
namespace {

const LogFont kDefaultFont{};

// The part of the rectangle inside a width × height image; empty when nothing is. Computed
// in 64 bits so that callers may pass any int.
QRect clipped(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy, int width,
              int height) {
  if (cx <= 0 || cy <= 0) return {};
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(x + cx, width);
  const std::int64_t bottom = std::min<std::int64_t>(y + cy, height);
  if (left >= right || top >= bottom) return {};
  return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

// The smallest rectangle holding both points. (QRect::normalized would move swapped edges by
// one pixel.)
QRect spanning(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QColor toQColor(Colour c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

// Angle of the ray from the centre through a point, anticlockwise on screen from the right.
double rayAngle(double cx, double cy, double x, double y) { return std::atan2(cy - y, x - cx); }

// Brings an angle difference into [0, 2π).
double normalised(double angle) {
  constexpr double kTurn = 2 * std::numbers::pi;
  angle = std::fmod(angle, kTurn);
  return angle < 0 ? angle + kTurn : angle;
}

// A walk down a column meets a new page on every row, and the page walks rather than the
// pixels set its pace: asking for the rows ahead lets the walks overlap.
constexpr int kRowsAhead = 16;

static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "wmemset fills 32-bit pixels");

// glibc's wmemset is the vectorised fill of 32-bit values; a plain loop is not vectorised at -O2.
void fillPixels(std::uint32_t* p, std::size_t n, std::uint32_t pixel) {
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) p[i] = pixel;
    return;
  }
  std::wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(pixel), n);
}

// The first and last pixel of a row that differ from pixel, or {-1, -1}.
struct Span {
  std::ptrdiff_t first = -1, last = -1;
  bool empty() const { return first < 0; }
};

Span differing(const std::uint32_t* p, std::size_t n, std::uint32_t pixel) {
  std::size_t i = 0;
  std::ptrdiff_t first = -1;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(int(pixel));
  for (; i + 4 <= n; i += 4) {
    const __m128i same =
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v);
    if (_mm_movemask_epi8(same) != 0xFFFF) break;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] != pixel) {
      first = std::ptrdiff_t(i);
      break;
    }
  }
  if (first < 0) return {};
  std::size_t j = n;
  while (j > std::size_t(first) && p[j - 1] == pixel) --j;
  return {first, std::ptrdiff_t(j) - 1};
}

// ANDs every pixel with mask; returns the span of the pixels that changed. Blocks that stay
// the same are not written back, so that a black screen fades without a write.
Span andPixels(std::uint32_t* p, std::size_t n, std::uint32_t mask) {
  Span changed;
  auto note = [&changed](std::ptrdiff_t first, std::ptrdiff_t last) {
    if (changed.first < 0) changed.first = first;
    changed.last = last;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(int(mask));
  for (; i + 4 <= n; i += 4) {
    auto* v = reinterpret_cast<__m128i*>(p + i);
    const __m128i before = _mm_loadu_si128(v);
    const __m128i after = _mm_and_si128(before, m);
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(before, after)));
    if (same == 0xF) continue;
    _mm_storeu_si128(v, after);
    const unsigned bits = unsigned(~same) & 0xFu;
    note(std::ptrdiff_t(i) + __builtin_ctz(bits), std::ptrdiff_t(i) + 31 - __builtin_clz(bits));
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t after = p[i] & mask;
    if (after == p[i]) continue;
    p[i] = after;
    note(std::ptrdiff_t(i), std::ptrdiff_t(i));
  }
  return changed;
}

// The box of the pixels that the glyph runs paint, relative to the start of the baseline,
// together with the font's box for them. Synthesised bold (and slant) paints beyond the
// font's box, so the glyphs are drawn once in white on black and measured: drawn anywhere
// at the same whole-pixel offset from its baseline, a glyph paints the same pixels.
QRect paintedBounds(const QList<QGlyphRun>& runs, const QRect& fontBox) {
  if (runs.isEmpty()) return fontBox;
  const int margin = fontBox.height() / 2 + 8;
  const QRect area = fontBox.adjusted(-margin, -margin, margin, margin);
  // A line too large to measure (a hostile file's, a huge font) would need a scratch picture
  // of gigabytes: the whole margin counts as painted instead, which only widens what is
  // compared and wiped.
  constexpr std::int64_t kMeasuredPixels = std::int64_t(1) << 22;
  if (std::int64_t(area.width()) * area.height() > kMeasuredPixels) return area;
  QImage scratch(area.size(), QImage::Format_RGB32);
  scratch.fill(0xFF000000);
  {
    QPainter painter(&scratch);
    painter.setPen(Qt::white);
    for (const QGlyphRun& run : runs) painter.drawGlyphRun(-area.topLeft(), run);
  }
  int left = area.width();
  int right = -1;
  int top = area.height();
  int bottom = -1;
  for (int y = 0; y < scratch.height(); ++y) {
    const auto* p = reinterpret_cast<const std::uint32_t*>(scratch.constScanLine(y));
    const Span span = differing(p, std::size_t(scratch.width()), 0xFF000000u);
    if (span.empty()) continue;
    left = std::min(left, int(span.first));
    right = std::max(right, int(span.last));
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return fontBox;
  return fontBox | QRect(QPoint(left, top), QPoint(right, bottom)).translated(area.topLeft());
}

}  // namespace

ShapeCache::Font& ShapeCache::font(const LogFont& logFont) {
  for (const auto& entry : fonts_) {
    if (entry->key == logFont) return *entry;
  }
  // Few fonts are ever used: the display font, the preview's, the default.
  if (fonts_.size() >= 8) fonts_.clear();
  auto entry = std::make_unique<Font>();
  entry->key = logFont;
  entry->font = resolveFont(logFont);
  const QFontMetrics metrics(entry->font);
  entry->ascent = metrics.ascent();
  entry->height = metrics.height();
  fonts_.push_back(std::move(entry));
  return *fonts_.back();
}

const ShapeCache::Text& ShapeCache::Font::text(std::string_view bytes) {
  if (const auto it = texts.find(bytes); it != texts.end()) return it->second;
  // Every character of the sayings and every person fits many times over; the bound only
  // keeps user files from growing the cache without end.
  if (texts.size() >= 8192) texts.clear();

  const QString unicode = cp932ToUnicode(bytes);
  Text result;
  // textOut puts the baseline a font ascent below the cell's top, as drawText does.
  result.runs = shapedLine(unicode, font);
  const QFontMetrics metrics(font);
  result.advance = metrics.horizontalAdvance(unicode);
  result.ink = paintedBounds(result.runs, metrics.boundingRect(unicode));
  return texts.emplace(std::string(bytes), std::move(result)).first->second;
}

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
  return previous;
}

Pen ImageSurface::selectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush ImageSurface::selectBrush(const Brush& brush) { return std::exchange(brush_, brush); }
LogFont ImageSurface::currentFont() const { return *font_; }

std::uint32_t* ImageSurface::row(int y) {
  // bits() detaches a shared image once; scanLine would check on every row.
  if (!bits_) bits_ = reinterpret_cast<std::uint32_t*>(image_.bits());
  return bits_ + std::ptrdiff_t(y) * (image_.bytesPerLine() / 4);
}

QPainter& ImageSurface::painter() {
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
  // Black goes only where there may be ink.
  for (int top = rect.top(); top <= rect.bottom();) {
    const int bottom =
        std::min(rect.bottom(), top - top % InkMap::kBandRows + InkMap::kBandRows - 1);
    const InkMap::Columns& c = ink_->band(top);
    const int left = std::max(rect.left(), c.left);
    const int right = std::min(rect.right(), c.right);
    if (left <= right) fillRows(QRect(QPoint(left, top), QPoint(right, bottom)), pixel);
    top = bottom + 1;
  }
  ink_->clear(rect);
}

void ImageSurface::fillRows(const QRect& rect, std::uint32_t pixel) {
  const std::ptrdiff_t stride = image_.bytesPerLine() / 4;
  std::uint32_t* p = row(rect.top()) + rect.left();
  if (rect.width() == 1) {
    const int n = rect.height();
    for (int i = 0; i < n; ++i, p += stride) {
      if (i + kRowsAhead < n) __builtin_prefetch(p + kRowsAhead * stride, 1);
      if (*p == pixel) continue;
      *p = pixel;
      markRow(rect.top() + i, rect.left(), rect.left());
    }
    return;
  }
  for (int i = 0; i < rect.height(); ++i, p += stride) {
    const Span span = differing(p, std::size_t(rect.width()), pixel);
    if (span.empty()) continue;
    fillPixels(p + span.first, std::size_t(span.last - span.first + 1), pixel);
    markRow(rect.top() + i, rect.left() + int(span.first), rect.left() + int(span.last));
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
  markDirty(box);
  addInk(box, toImagePixel(pen_.colour));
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
    markDirty(box);
    addInk(box, pixel);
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
  markDirty(box);
  addInk(box, pixel);
}

namespace {

// The angles of a sector, as the part of a row of pixels that it holds. A ray at angle θ
// meets the row yy (measured upward from the centre) at dx = yy·cot θ, so an interval of
// angles within one half-plane is an interval of cot θ, scaled by yy on every row.
class Sector {
 public:
  Sector(double start, double sweep) : start_(normalised(start)), sweep_(sweep) {
    constexpr double kPi = std::numbers::pi;
    const double end = start_ + sweep_;
    const double pieces[2][2] = {{start_, std::min(end, 2 * kPi)}, {0, end - 2 * kPi}};
    for (const auto& piece : pieces) {
      if (piece[1] < piece[0]) continue;
      // Above the centre θ runs over [0, π] and cot θ falls from +∞ to −∞; below it θ runs
      // over [π, 2π] and cot θ falls the same way.
      addHalf(upper_, std::max(piece[0], 0.0), std::min(piece[1], kPi), 0, kPi);
      addHalf(lower_, std::max(piece[0], kPi), std::min(piece[1], 2 * kPi), kPi, 2 * kPi);
    }
  }

  bool contains(double angle) const { return normalised(angle - start_) <= sweep_; }

  // The intervals of dx that the sector holds on row yy (yy ≠ 0).
  template <typename Visit>
  void forRow(double yy, Visit visit) const {
    const std::vector<Interval>& half = yy > 0 ? upper_ : lower_;
    for (const Interval& c : half) {
      // dx = yy·cot θ; for yy < 0 the order of the ends swaps.
      const double a = yy * c.low;
      const double b = yy * c.high;
      visit(std::min(a, b), std::max(a, b));
    }
  }

 private:
  struct Interval {
    double low, high;  // of cot θ
  };

  static void addHalf(std::vector<Interval>& half, double from, double to, double halfStart,
                      double halfEnd) {
    if (from > to) return;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    auto cot = [&](double angle) {
      if (angle <= halfStart) return kInf;
      if (angle >= halfEnd) return -kInf;
      return std::cos(angle) / std::sin(angle);
    };
    half.push_back({cot(to), cot(from)});
  }

  double start_;
  double sweep_;
  std::vector<Interval> upper_;
  std::vector<Interval> lower_;
};

// The first integer above low and the last below high, held within ±limit.
int firstAbove(double low, int limit) {
  return int(std::clamp(std::floor(low) + 1, -double(limit), double(limit)));
}
int lastBelow(double high, int limit) {
  return int(std::clamp(std::ceil(high) - 1, -double(limit), double(limit)));
}

}  // namespace

void ImageSurface::arc(int left, int top, int right, int bottom, int startX, int startY, int endX,
                       int endY) {
  drawPending();
  // The curve runs through the centres of the box's outer pixels, as the box's right and
  // bottom edges lie just outside the figure. Pixel (i, j) has its centre at (i, j).
  const double x0 = std::min(left, right);
  const double x1 = std::max(left, right) - 1;
  const double y0 = std::min(top, bottom);
  const double y1 = std::max(top, bottom) - 1;
  const double a = (x1 - x0) / 2;
  const double b = (y1 - y0) / 2;
  if (a < 0 || b < 0) return;
  const double cx = (x0 + x1) / 2;
  const double cy = (y0 + y1) / 2;

  const double startRay = rayAngle(cx, cy, startX, startY);
  const double endRay = rayAngle(cx, cy, endX, endY);
  const double raySweep = normalised(endRay - startRay);
  const bool whole = raySweep < 1e-12 || raySweep > 2 * std::numbers::pi - 1e-12;
  const Sector sector(startRay, whole ? 2 * std::numbers::pi : raySweep);

  // The pen covers the band between the ellipses half a pen width outside and inside the
  // curve, row by row; the sector cuts the band at the start and end rays.
  const double half = std::max(1, pen_.width) / 2.0;
  const double outerA = a + half;
  const double outerB = b + half;
  const double innerA = a - half;
  const double innerB = b - half;
  const bool hollow = innerA > 0 && innerB > 0;

  const int w = width();
  const int h = height();
  const int limit = std::max(w, h) + 1;
  const int firstRow = std::max(0, firstAbove(cy - outerB, limit));
  const int lastRow = std::min(h - 1, lastBelow(cy + outerB, limit));
  const std::uint32_t pixel = toImagePixel(pen_.colour);
  const bool black = ink_ && pixel == kBlackPixel;
  auto paint = [&](int j, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, w - 1);
    if (black) {
      // Black needs no drawing where the picture is black already.
      from = std::max(from, ink_->band(j).left);
      to = std::min(to, ink_->band(j).right);
    }
    if (from > to) return;
    fillPixels(row(j) + from, std::size_t(to - from + 1), pixel);
    markRow(j, from, to);
    addInk(QRect(from, j, to - from + 1, 1), pixel);
  };
  // Paints [from, to] of row j, less what lies outside the sector.
  auto paintInSector = [&](int j, double yy, int from, int to) {
    if (from > to) return;
    if (whole) {
      paint(j, from, to);
    } else if (yy != 0) {
      // A pixel that the end ray crosses belongs to the arc: the ends grow by half a pixel.
      sector.forRow(yy, [&](double low, double high) {
        paint(j, std::max(from, firstAbove(cx + low - 0.5, limit)),
              std::min(to, lastBelow(cx + high + 0.5, limit)));
      });
    } else {
      // On the centre row the rays are the two directions of the row itself.
      const int centre = int(std::floor(cx));
      if (sector.contains(std::numbers::pi)) paint(j, from, std::min(to, int(std::ceil(cx)) - 1));
      if (sector.contains(0)) paint(j, std::max(from, centre + 1), to);
      if (double(centre) == cx) paint(j, std::max(from, centre), std::min(to, centre));
    }
  };

  for (int j = firstRow; j <= lastRow; ++j) {
    if (black && ink_->band(j).empty()) continue;
    const double yy = cy - j;
    const double outerRatio = yy / outerB;
    if (outerRatio * outerRatio >= 1) continue;
    const double outerX = outerA * std::sqrt(1 - outerRatio * outerRatio);
    const int outerLeft = firstAbove(cx - outerX, limit);
    const int outerRight = lastBelow(cx + outerX, limit);
    const double innerRatio = hollow ? yy / innerB : 1;
    if (innerRatio * innerRatio >= 1) {
      paintInSector(j, yy, outerLeft, outerRight);
      continue;
    }
    // Inside the inner ellipse is |i − cx| < innerX: the band is what lies either side.
    const double innerX = innerA * std::sqrt(1 - innerRatio * innerRatio);
    paintInSector(j, yy, outerLeft, std::min(outerRight, int(std::floor(cx - innerX))));
    paintInSector(j, yy, std::max(outerLeft, int(std::ceil(cx + innerX))), outerRight);
  }
}

void ImageSurface::textOut(int x, int y, std::string_view bytes) {
  // Text this far off the image cannot reach it, and its cell would not fit in an int.
  constexpr std::int64_t kFar = std::int64_t(1) << 28;
  if (bytes.empty() || std::abs(std::int64_t(x)) > kFar || std::abs(std::int64_t(y)) > kFar) return;
  if (!shapes_) {
    ownShapes_ = std::make_unique<ShapeCache>();
    shapes_ = ownShapes_.get();
  }
  ShapeCache::Font& shapes = shapes_->font(*font_);
  const ShapeCache::Text& text = shapes.text(bytes);
  const QRect cell(x, y, text.advance, shapes.height);
  const bool gather = gathering_ && bkMode_ == BackgroundMode::Transparent;
  drawPendingColumns();
  if (!gather) drawPendingText();
  if (bkMode_ == BackgroundMode::Opaque) {
    // The background colour is never changed from the default white.
    fill(clipped(cell.x(), cell.y(), cell.width(), cell.height(), width(), height()), kWhite);
  }
  const QPoint baseline(x, y + shapes.ascent);
  const QRect ink = text.ink.translated(baseline);
  markDirty(cell.united(ink));
  if (ink_) ink_->add(cell.united(ink).adjusted(-2, -2, 2, 2).intersected(image_.rect()));
  if (gather) {
    gatherText(text.runs, baseline, ink);
    return;
  }
  QPainter& p = painter();
  if (painterColour_ != textColour_) {
    p.setPen(toQColor(textColour_));
    painterColour_ = textColour_;
  }
  for (const QGlyphRun& run : text.runs) p.drawGlyphRun(baseline, run);
}

void ImageSurface::gatherText(const QList<QGlyphRun>& runs, QPoint baseline, const QRect& ink) {
  // Smoothing may reach a pixel past the ink box.
  const QRect box = ink.adjusted(-1, -1, 1, 1);
  for (const QGlyphRun& run : runs) {
    const QRawFont font = run.rawFont();
    // The last run of this colour and font can take the glyphs if nothing drawn after it
    // could overlap them: then drawing them earlier changes no pixel.
    PendingRun* join = nullptr;
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      if (it->colour == textColour_ && it->font == font) {
        join = &*it;
        break;
      }
      if (it->ink.intersects(box) &&
          std::any_of(it->boxes.begin(), it->boxes.end(),
                      [&](const QRect& b) { return b.intersects(box); })) {
        break;
      }
    }
    if (!join) {
      pending_.push_back(PendingRun{textColour_, font, {}, {}, QRect(), {}});
      join = &pending_.back();
    }
    join->glyphs += run.glyphIndexes();
    for (const QPointF& p : run.positions()) join->positions.push_back(p + baseline);
    join->ink |= box;
    join->boxes.push_back(box);
  }
}

void ImageSurface::drawPendingText() {
  if (pending_.empty()) return;
  QPainter& p = painter();
  for (const PendingRun& pending : pending_) {
    if (painterColour_ != pending.colour) {
      p.setPen(toQColor(pending.colour));
      painterColour_ = pending.colour;
    }
    QGlyphRun run;
    run.setRawFont(pending.font);
    run.setGlyphIndexes(pending.glyphs);
    run.setPositions(pending.positions);
    p.drawGlyphRun(QPointF(0, 0), run);
  }
  pending_.clear();
}

void ImageSurface::drawPendingColumns() {
  if (columns_.empty()) return;
  int first = height();
  int last = -1;
  bool allBlack = true;
  for (const PendingColumn& c : columns_) {
    first = std::min(first, c.top);
    last = std::max(last, c.bottom);
    allBlack = allBlack && c.pixel == kBlackPixel;
    const int x0 = c.x + c.slope * (c.top - c.y);
    const int x1 = c.x + c.slope * (c.bottom - c.y);
    addInk(QRect(QPoint(std::min(x0, x1), c.top), QPoint(std::max(x0, x1), c.bottom)), c.pixel);
  }
  // Band by band: a band without ink takes no work when everything is black, and of the
  // others only the walks that cross the band's ink are followed, row by row in the order
  // they came, so that a later one still wins a pixel.
  std::vector<const PendingColumn*>& walks = bandWalks_;
  for (int top = first; top <= last;) {
    const int bottom = std::min(last, top - top % InkMap::kBandRows + InkMap::kBandRows - 1);
    const InkMap::Columns* ink = ink_ ? &ink_->band(top) : nullptr;
    const int bandTop = top;
    top = bottom + 1;
    if (allBlack && ink && ink->empty()) continue;
    walks.clear();
    for (const PendingColumn& c : columns_) {
      if (c.bottom < bandTop || c.top > bottom) continue;
      if (ink && c.pixel == kBlackPixel) {
        const int x0 = c.x + c.slope * (std::max(bandTop, c.top) - c.y);
        const int x1 = c.x + c.slope * (std::min(bottom, c.bottom) - c.y);
        if (std::max(x0, x1) < ink->left || std::min(x0, x1) > ink->right) continue;
      }
      walks.push_back(&c);
    }
    for (int y = bandTop; y <= bottom && !walks.empty(); ++y) {
      std::uint32_t* r = row(y);
      int left = width();
      int right = -1;
      for (const PendingColumn* c : walks) {
        if (y < c->top || y > c->bottom) continue;
        const int x = c->x + c->slope * (y - c->y);
        // Black needs no drawing where the picture is black already.
        if (ink && c->pixel == kBlackPixel && (x < ink->left || x > ink->right)) continue;
        if (r[x] == c->pixel) continue;
        r[x] = c->pixel;
        left = std::min(left, x);
        right = std::max(right, x);
      }
      if (right >= 0) markRow(y, left, right);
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
  invalidated_ = true;
  eraseRequested_ = eraseRequested_ || erase;
}

}  // namespace tolvani
