// Rectangles that the surface's operations clip and span, in 64 bits where callers may pass
// any int.
#pragma once

#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cstdint>

namespace tolvani {

// The part of the rectangle inside a width × height image; empty when nothing is.
inline QRect clipped(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy, int width,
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
inline QRect spanning(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace tolvani
