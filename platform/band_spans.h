// Areas of a picture kept as one span of columns for every band of eight rows: where the
// picture may hold ink, and what the drawing of a tick changed. Eight rows match the tiles in
// which the screen's copy is compared, and are few enough that a 4K screen has 270 bands.
#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <limits>
#include <vector>

namespace tolvani {

class BandSpans {
 public:
  static constexpr int kBandRows = 8;

  struct Columns {
    int left = 0, right = -1;
    bool empty() const { return right < left; }
  };

  QSize size() const { return size_; }
  // The span of the band that holds row y.
  const Columns& band(int y) const { return bands_[std::size_t(y / kBandRows)]; }
  // Widens the spans of the bands the rectangle meets to hold it.
  void add(const QRect& rect);

 protected:
  // Every band empty, or every band the whole width.
  void assign(QSize size, bool full);

  QSize size_;
  std::vector<Columns> bands_;
};

// Where a picture may hold pixels other than black. Its owner keeps it with the picture from
// tick to tick, so that the surfaces of later ticks can pass over what is black already: a
// transition over a black screen then costs what the sayings on it cost. A span may be wider
// than its ink, never narrower.
class InkMap : public BandSpans {
 public:
  // Nothing is known of a picture of this size: every pixel may be ink.
  void reset(QSize size) { assign(size, true); }
  bool covers(QSize size) const { return size == size_; }

  // The rectangle is black now.
  void clear(const QRect& rect);
  // A move of the area by (dx, dy): its destination may hold what its source held.
  void move(const QRect& dest, int dx, int dy);
};

// What the drawing of a tick changed: every changed pixel lies in its band's span, and the
// spans hold few pixels that did not change. The screen's copy is compared only there.
class ChangedArea : public BandSpans {
 public:
  // Nothing changed in a picture of this size.
  explicit ChangedArea(QSize size = {}) { assign(size, false); }
  // All of the picture.
  static ChangedArea whole(QSize size);

  void add(const QRect& rect) {
    if (rect.isEmpty()) return;
    BandSpans::add(rect);
    noteRows(rect.top(), rect.bottom());
  }
  // Row y changed, at most from column left to column right.
  void addRow(int y, int left, int right) {
    noteRows(y, y);
    Columns& c = bands_[std::size_t(y / kBandRows)];
    if (c.empty()) {
      c = {left, right};
    } else {
      if (left < c.left) c.left = left;
      if (right > c.right) c.right = right;
    }
  }

  bool isEmpty() const { return bottom_ < top_; }
  // The smallest rectangle that holds every span, from the first changed row to the last.
  QRect bounds() const;
  // Pixels within the spans, over whole bands.
  std::int64_t area() const;

 private:
  void noteRows(int top, int bottom) {
    if (top < top_) top_ = top;
    if (bottom > bottom_) bottom_ = bottom;
  }

  int top_ = std::numeric_limits<int>::max();
  int bottom_ = -1;
};

}  // namespace tolvani
