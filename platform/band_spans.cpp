/*
 * Bounds ink or changed pixels by one span of columns per band of eight rows. The bands must be
 * sized by assign before rows are looked up, since rows index them unchecked. Ink spans shrink
 * only where a band's rows are all cleared, and moves only widen them. A changed area also stores
 * pieces and walks in drawing order, and the band's kind decides on reading whether those or the
 * span count.
 */
#include "platform/band_spans.h"

#include <algorithm>

namespace tolvani {

void BandSpans::assign(QSize size, bool full) {
  size_ = size;
  // Rounds up so that a short last band gets its own entry: 20 rows give (20 + 7) / 8 = 3 bands,
  // the last holding rows 16 to 19.
  const int bands = size.isEmpty() ? 0 : (size.height() + kBandRows - 1) / kBandRows;
  bands_.assign(std::size_t(bands), full ? Columns{0, size.width() - 1} : Columns{});
}

// The rectangle must lie within the picture.
void BandSpans::add(const QRect& rect) {
  if (rect.isEmpty()) return;
  for (int b = rect.top() / kBandRows; b <= rect.bottom() / kBandRows; ++b) {
    Columns& c = bands_[std::size_t(b)];
    if (c.empty()) {
      c = {rect.left(), rect.right()};
    } else {
      c = {std::min(c.left, rect.left()), std::max(c.right, rect.right())};
    }
  }
}

void InkMap::clear(const QRect& rect) {
  if (rect.isEmpty()) return;
  // Only bands whose every row lies in the rectangle lose ink.
  const int first = (rect.top() + kBandRows - 1) / kBandRows;
  for (int b = first; b * kBandRows <= rect.bottom(); ++b) {
    const int bandBottom = std::min(b * kBandRows + kBandRows - 1, size_.height() - 1);
    if (bandBottom > rect.bottom()) break;
    Columns& c = bands_[std::size_t(b)];
    if (c.empty()) continue;
    // One span cannot hold a hole, so only an end is trimmed, and a rectangle strictly inside the
    // span changes nothing. Clearing columns 0 to 20 of a span from 10 to 50 leaves 21 to 50.
    if (rect.left() <= c.left && rect.right() >= c.right) {
      c = {};
    } else if (rect.left() <= c.left && rect.right() >= c.left) {
      c.left = rect.right() + 1;
    } else if (rect.left() <= c.right && rect.right() >= c.right) {
      c.right = rect.left() - 1;
    }
  }
}

void InkMap::move(const QRect& dest, int dx, int dy) {
  if (dest.isEmpty()) return;
  // Source and destination may overlap: without the copy, a move down could read a band this loop
  // has already widened and spread its span further.
  const std::vector<Columns> before = bands_;
  for (int b = dest.top() / kBandRows; b <= dest.bottom() / kBandRows; ++b) {
    const int top = std::max(b * kBandRows, dest.top());
    const int bottom = std::min(b * kBandRows + kBandRows - 1, dest.bottom());
    Columns& c = bands_[std::size_t(b)];
    // Shifted rows may straddle two source bands: rows 8 to 15 with dy = 3 come from rows 5 to 12,
    // in bands 0 and 1.
    for (int s = (top - dy) / kBandRows; s <= (bottom - dy) / kBandRows; ++s) {
      const Columns& from = before[std::size_t(s)];
      if (from.empty()) continue;
      const int left = std::max(from.left + dx, dest.left());
      const int right = std::min(from.right + dx, dest.right());
      if (left > right) continue;
      c = c.empty() ? Columns{left, right}
                    : Columns{std::min(c.left, left), std::max(c.right, right)};
    }
  }
}

ChangedArea ChangedArea::whole(QSize size) {
  ChangedArea area(size);
  area.add(QRect(QPoint(0, 0), size));
  return area;
}

QRect ChangedArea::bounds() const {
  if (isEmpty()) return {};
  int left = size_.width();
  int right = -1;
  for (const Columns& c : bands_) {
    if (c.empty()) continue;
    left = std::min(left, c.left);
    right = std::max(right, c.right);
  }
  return QRect(QPoint(left, top_), QPoint(right, bottom_));
}

namespace {

// The items of the bands that keep them, band by band from the top, and where each band's
// begin in them: counted by band, then put in place, since they come in the order they were
// drawn, not band by band.
template <typename Item, typename RowOf, typename Keeps>
void sortByBand(const std::vector<Item>& all, std::size_t bands, RowOf rowOf, Keeps keeps,
                std::vector<Item>& out, std::vector<std::size_t>& starts) {
  // Counts go one slot late so that the running sum turns them into starts: 2, 0 and 3 items give
  // 0, 2, 2, 5, the last being the total.
  starts.assign(bands + 1, 0);
  for (const Item& item : all) {
    if (keeps(rowOf(item))) ++starts[std::size_t(rowOf(item) / BandSpans::kBandRows) + 1];
  }
  for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  out.resize(starts.back());
  std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
  for (const Item& item : all) {
    if (keeps(rowOf(item))) out[next[std::size_t(rowOf(item) / BandSpans::kBandRows)]++] = item;
  }
}

}  // namespace

void ChangedArea::piecesByBand(std::vector<Piece>& pieces, std::vector<std::size_t>& starts) const {
  sortByBand(
      pieces_, kinds_.size(), [](const Piece& p) { return p.y; },
      [this](int y) { return inPieces(y); }, pieces, starts);
}

void ChangedArea::walksByBand(std::vector<Walk>& walks, std::vector<std::size_t>& starts) const {
  sortByBand(
      walks_, kinds_.size(), [](const Walk& w) { return w.top; },
      [this](int y) { return inWalks(y); }, walks, starts);
}

std::int64_t ChangedArea::area() const {
  std::int64_t sum = 0;
  for (const Walk& w : walks_) {
    if (inWalks(w.top)) sum += w.bottom - w.top + 1;
  }
  for (const Piece& p : pieces_) {
    if (inPieces(p.y)) sum += p.right - p.left + 1;
  }
  for (std::size_t b = 0; b < bands_.size(); ++b) {
    const Columns& c = bands_[b];
    // Pieces and walks were counted above, so adding their bands' spans would count them twice.
    if (c.empty() || kinds_[b] == Kind::Pieces || kinds_[b] == Kind::Compared ||
        kinds_[b] == Kind::Walks) {
      continue;
    }
    const int top = int(b) * kBandRows;
    const int rows = std::min(top + kBandRows, size_.height()) - top;
    sum += std::int64_t(c.right - c.left + 1) * rows;
  }
  return sum;
}

}  // namespace tolvani
