#include "platform/image_surface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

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

}  // namespace

ImageSurface::ImageSurface(QImage& image, int dpi)
    : image_(image), dpi_(dpi), font_(&kDefaultFont) {}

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

void ImageSurface::markDirty(const QRect& rect) {
  const QRect inside = rect.intersected(image_.rect());
  if (!inside.isEmpty()) dirty_ = dirty_.united(inside);
}

// Callers must do clipping.
void ImageSurface::fill(const QRect& rect, Colour colour) {
  if (rect.isEmpty()) return;
  const QRgb pixel = toImagePixel(colour);
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(y)) + rect.left();
    std::fill_n(row, rect.width(), pixel);
  }
  markDirty(rect);
}

void ImageSurface::fillSolidRect(int x, int y, int cx, int cy, Colour colour) {
  fill(clipped(x, y, cx, cy, width(), height()), colour);
}

void ImageSurface::patBlt(int x, int y, int cx, int cy) {
  // A solid brush looks the same from any origin.
  fill(clipped(x, y, cx, cy, width(), height()), brush_.colour);
}

void ImageSurface::bitBlt(int x, int y, int cx, int cy, int srcX, int srcY, RasterOp op) {
  // Destination pixels whose source lies outside the image keep their value.
  const std::int64_t offsetX = std::int64_t(x) - srcX;
  const std::int64_t offsetY = std::int64_t(y) - srcY;
  const QRect dest =
      clipped(x, y, cx, cy, width(), height())
          .intersected(clipped(offsetX, offsetY, width(), height(), width(), height()));
  if (dest.isEmpty()) return;

  const int sourceLeft = int(dest.left() - offsetX);
  const std::size_t rowBytes = std::size_t(dest.width()) * sizeof(QRgb);
  const QRgb mask = toImagePixel(brush_.colour);
  // Rows are taken in the order that reads each source row before it is overwritten;
  // memmove does the same within a row.
  const bool bottomUp = offsetY > 0;
  for (int i = 0; i < dest.height(); ++i) {
    const int row = bottomUp ? dest.bottom() - i : dest.top() + i;
    QRgb* to = reinterpret_cast<QRgb*>(image_.scanLine(row)) + dest.left();
    const QRgb* from =
        reinterpret_cast<const QRgb*>(image_.scanLine(int(row - offsetY))) + sourceLeft;
    std::memmove(to, from, rowBytes);
    if (op == RasterOp::MergeCopy) {
      for (int j = 0; j < dest.width(); ++j) to[j] &= mask;
    }
  }
  markDirty(dest);
}

void ImageSurface::moveTo(int x, int y) { position_ = QPoint(x, y); }

void ImageSurface::lineTo(int x, int y) {
  const QPoint from = position_;
  const QPoint to(x, y);
  position_ = to;
  if (from == to) return;
  if (pen_.width <= 1) {
    plotThinLine(from, to);
    return;
  }
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(
      QPen(toQColor(pen_.colour), pen_.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawLine(from, to);
  const int margin = pen_.width / 2 + 2;
  markDirty(spanning(from, to).adjusted(-margin, -margin, margin, margin));
}

// Bresenham over every octant, stopping before the last point.
void ImageSurface::plotThinLine(QPoint from, QPoint to) {
  const QRect box = spanning(from, to);
  if (!box.intersects(image_.rect())) return;
  const QRgb pixel = toImagePixel(pen_.colour);
  uchar* bits = image_.bits();
  const qsizetype stride = image_.bytesPerLine();
  const int w = width();
  const int h = height();

  std::int64_t px = from.x();
  std::int64_t py = from.y();
  const std::int64_t dx = std::abs(std::int64_t(to.x()) - px);
  const std::int64_t dy = -std::abs(std::int64_t(to.y()) - py);
  const int sx = from.x() < to.x() ? 1 : -1;
  const int sy = from.y() < to.y() ? 1 : -1;
  std::int64_t error = dx + dy;
  while (px != to.x() || py != to.y()) {
    if (px >= 0 && px < w && py >= 0 && py < h)
      reinterpret_cast<QRgb*>(bits + py * stride)[px] = pixel;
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
}

void ImageSurface::arc(int left, int top, int right, int bottom, int startX, int startY, int endX,
                       int endY) {
  // The curve runs through the centres of the box's outer pixels, as the box's right and
  // bottom edges lie just outside the figure.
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
  // A ray at angle φ meets the ellipse at the parameter t with tan t = (a/b) tan φ.
  const double startT = std::atan2(a * std::sin(startRay), b * std::cos(startRay));
  const double endT = std::atan2(a * std::sin(endRay), b * std::cos(endRay));
  double sweep = whole ? 2 * std::numbers::pi : normalised(endT - startT);
  if (sweep == 0) sweep = 2 * std::numbers::pi;

  // About one segment per pixel and a half of the curve.
  const int segments = std::clamp(int(std::ceil(sweep * std::max(a, b) / 1.5)), 8, 1 << 14);
  // Qt's aliased strokes cover the pixels whose centres they reach: pixel i has its
  // centre at i + 0.5.
  auto point = [&](double t) {
    return QPointF(cx + a * std::cos(t) + 0.5, cy - b * std::sin(t) + 0.5);
  };
  QPainterPath path(point(startT));
  for (int i = 1; i <= segments; ++i) path.lineTo(point(startT + sweep * i / segments));
  if (whole) path.closeSubpath();

  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(toQColor(pen_.colour), std::max(1, pen_.width), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  const int margin = pen_.width / 2 + 2;
  markDirty(path.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin));
}

void ImageSurface::textOut(int x, int y, std::string_view bytes) {
  if (bytes.empty()) return;
  const QString text = cp932ToUnicode(bytes);
  const QFont font = resolveFont(*font_);
  const QFontMetrics metrics(font, &image_);
  const QRect cell(x, y, metrics.horizontalAdvance(text), metrics.height());
  if (bkMode_ == BackgroundMode::Opaque) {
    // The background colour is never changed from the default white.
    fill(clipped(cell.x(), cell.y(), cell.width(), cell.height(), width(), height()), kWhite);
  }
  const QPoint baseline(x, y + metrics.ascent());
  {
    QPainter painter(&image_);
    painter.setFont(font);
    painter.setPen(toQColor(textColour_));
    painter.drawText(baseline, text);
  }
  markDirty(cell.united(metrics.boundingRect(text).translated(baseline)));
}

void ImageSurface::invalidateAll(bool erase) {
  invalidated_ = true;
  eraseRequested_ = eraseRequested_ || erase;
}

}  // namespace tolvani
