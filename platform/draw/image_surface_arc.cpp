// The surface's arcs: the band that the pen covers round an ellipse, filled row by row.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/draw/arc_sector.h"
#include "platform/draw/pixel_rows.h"
#include "platform/image_surface.h"

namespace tolvani {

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
    if (black) {
      changes_.addPiece(j, from, to);
    } else {
      touchedRow(j, from, to, pixel);
    }
  };
  // A black ring's rows are compared in its pieces only, not across the span from one side of
  // the ring to the other.
  if (black) changes_.setPiecesCompared(true);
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

}  // namespace tolvani
