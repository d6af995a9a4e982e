#include "platform/screen_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/draw/large_image.h"

namespace tolvani {
namespace {

// A rectangle costs one request; merging two is worth it while it sends few more pixels.
constexpr std::int64_t kMergeWaste = ScreenCopy::kTileWidth * ScreenCopy::kTileHeight / 2;
// Boxes further apart side by side than this waste too much for a join across bands.
constexpr int kMergeSide = ScreenCopy::kTileWidth;

std::int64_t areaOf(const QRect& r) { return std::int64_t(r.width()) * r.height(); }

// Joins the boxes of each band compared with those that end in the band just above, where
// the join wastes no more than a join of tiles may and meets no other box: the strokes of a
// line of text then cost one request, not one a band of eight rows. The boxes stay apart and
// listed from the top down. A band of many boxes (stripes across the ink) is left as it is,
// so that the joining never costs more than the compare.
class BandJoin {
 public:
  explicit BandJoin(std::vector<QRect>& changes) : changes_(changes) {}
  // After the band from row top on added its boxes, from index band on.
  void join(int top, std::size_t band);

 private:
  static constexpr std::size_t kMostBoxes = 64;
  bool meetsAnother(const QRect& merged, std::size_t a, std::size_t b, std::size_t band) const;

  std::vector<QRect>& changes_;
  std::vector<std::size_t> reach_;  // the boxes that end in the band above, by index
  std::vector<std::size_t> joined_;
  int reachTop_ = -1;  // that band's top row
};

// The box that holds two boxes, neither of them empty: QRect's own is a call into Qt's library
// for every pair that the joins look at.
QRect joinedBox(const QRect& a, const QRect& b) {
  return QRect(QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
               QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

// Whether two boxes share a pixel; a null box shares none.
bool meet(const QRect& r, const QRect& m) {
  return r.left() <= m.right() && m.left() <= r.right() && r.top() <= m.bottom() &&
         m.top() <= r.bottom();
}

bool BandJoin::meetsAnother(const QRect& merged, std::size_t a, std::size_t b,
                            std::size_t band) const {
  for (const std::size_t i : reach_) {
    if (i != a && meet(changes_[i], merged)) return true;
  }
  // The band's own boxes come from left to right and share no column: only the neighbours of
  // b up to the first one beyond the merged box on each side can meet it. A joined box is
  // null here and meets nothing.
  for (std::size_t i = b + 1; i < changes_.size(); ++i) {
    const QRect& r = changes_[i];
    if (r.isNull()) continue;
    if (r.left() > merged.right()) break;
    if (meet(r, merged)) return true;
  }
  for (std::size_t i = b; i-- > band;) {
    const QRect& r = changes_[i];
    if (r.isNull()) continue;
    if (r.right() < merged.left()) break;
    if (meet(r, merged)) return true;
  }
  return false;
}

void BandJoin::join(int top, std::size_t band) {
  const std::size_t count = changes_.size() - band;
  if (reachTop_ != top - ScreenCopy::kTileHeight || count > kMostBoxes) reach_.clear();
  joined_.clear();
  for (std::size_t b = band; b < changes_.size() && !reach_.empty(); ++b) {
    const QRect below = changes_[b];
    for (const std::size_t a : reach_) {
      const QRect above = changes_[a];
      // Joined with a box of this band already, or too far to the side to join at little cost.
      if (above.bottom() >= below.top() || above.left() > below.right() + kMergeSide ||
          below.left() > above.right() + kMergeSide) {
        continue;
      }
      const QRect merged(QPoint(std::min(above.left(), below.left()), above.top()),
                         QPoint(std::max(above.right(), below.right()), below.bottom()));
      if (areaOf(merged) - areaOf(above) - areaOf(below) > kMergeWaste) continue;
      // Of a box that reaches higher than the band above, only the rows there were looked at
      // for other boxes: it may grow downwards, not sideways.
      const bool wider = merged.left() < above.left() || merged.right() > above.right();
      if (wider && above.top() < top - ScreenCopy::kTileHeight) continue;
      if (meetsAnother(merged, a, b, band)) continue;
      changes_[a] = merged;
      changes_[b] = QRect();
      joined_.push_back(a);
      break;
    }
  }
  if (!joined_.empty()) {
    changes_.erase(std::remove_if(changes_.begin() + std::ptrdiff_t(band), changes_.end(),
                                  [](const QRect& r) { return r.isNull(); }),
                   changes_.end());
  }
  // What ends in this band: the joined boxes and the band's own that were left.
  reach_.swap(joined_);
  for (std::size_t i = band; i < changes_.size(); ++i) reach_.push_back(i);
  if (reach_.size() > kMostBoxes) reach_.clear();
  reachTop_ = top;
}

// One bit for every pixel of p[from..to] (at most a tile's width) that differs from q's: a
// writing tick changes most rows of its text, so most tiles are looked at pixel by pixel.
[[gnu::always_inline]] inline unsigned differingPixels(const std::uint32_t* p,
                                                       const std::uint32_t* q, int from, int to) {
  static_assert(ScreenCopy::kTileWidth == 8, "two vectors of four pixels a tile");
#if defined(__SSE2__)
  if (to - from + 1 == 8) {
    const auto* a = reinterpret_cast<const __m128i*>(p + from);
    const auto* b = reinterpret_cast<const __m128i*>(q + from);
    const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(a), _mm_loadu_si128(b));
    const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1));
    const int same =
        _mm_movemask_ps(_mm_castsi128_ps(low)) | (_mm_movemask_ps(_mm_castsi128_ps(high)) << 4);
    return ~unsigned(same) & 0xFFu;
  }
#endif
  unsigned bits = 0;
  for (int x = from; x <= to; ++x) {
    if (p[x] != q[x]) bits |= 1u << (x - from);
  }
  return bits;
}

bool samePieces(const std::vector<ChangedArea::Piece>& a,
                const std::vector<ChangedArea::Piece>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](const ChangedArea::Piece& p, const ChangedArea::Piece& q) {
                      return p.y == q.y && p.left == q.left && p.right == q.right;
                    });
}

// The bits set in a tile's mask, without a call into the compiler's library where the
// processor's own count may not be assumed.
int countOf(unsigned bits) {
  bits -= (bits >> 1) & 0x55u;
  bits = (bits & 0x33u) + ((bits >> 2) & 0x33u);
  return int((bits + (bits >> 4)) & 0x0Fu);
}

}  // namespace

void ScreenCopy::forget() {
  known_ = false;
  leaveNothingOut();
}

void ScreenCopy::leaveNothingOut() {
  if (anyLeftOut_) std::fill(leftOut_.begin(), leftOut_.end(), ChangedArea::Columns{});
  anyLeftOut_ = false;
  unknownPieces_.clear();
  unknownWalks_.clear();
}

void ScreenCopy::prepare(const QImage& picture) {
  if (copy_.size() != picture.size()) {
    copy_ = largeImage(picture.size());
    forget();
    leftOut_.assign(std::size_t((picture.height() + kTileHeight - 1) / kTileHeight), {});
  }
}

void ScreenCopy::beforeDrawing(const QImage& picture, const ChangedArea* drawn) {
  if (!anyLeftOut_) return;
  // What changed so far is known pixel by pixel only in bands of pieces or of walks alone.
  if (picture.size() != copy_.size() ||
      (drawn && !drawn->isEmpty() && !onlyPiecesSent(*drawn, true))) {
    forget();
    return;
  }
  // Whatever the columns hold beside the pieces left out is the screen's too: one copy of
  // each band's rows, once for all the passes that blended there.
  for (std::size_t b = 0; b < leftOut_.size(); ++b) {
    const ChangedArea::Columns& c = leftOut_[b];
    if (c.empty()) continue;
    const int top = int(b) * kTileHeight;
    const int bottom = std::min(top + kTileHeight, picture.height());
    for (int y = top; y < bottom; ++y) {
      std::memcpy(copy_.scanLine(y) + c.left * 4, picture.constScanLine(y) + c.left * 4,
                  std::size_t(c.right - c.left + 1) * 4);
    }
  }
  std::fill(leftOut_.begin(), leftOut_.end(), ChangedArea::Columns{});
  anyLeftOut_ = false;
  // What the screen shows under what was drawn since is gone from the picture as well.
  if (drawn) {
    unknownPieces_.insert(unknownPieces_.end(), drawn->pieces().begin(), drawn->pieces().end());
    drawn->walksByBand(unknownWalks_, unknownStarts_);
  }
}

void ScreenCopy::take(const QImage& picture, const QRect& area) {
  prepare(picture);
  const QRect r = area & picture.rect();
  if (r.isEmpty()) return;
  if (r == picture.rect()) {
    known_ = true;
    leaveNothingOut();
  }
  for (int y = r.top(); y <= r.bottom(); ++y) {
    std::memcpy(copy_.scanLine(y) + r.left() * 4, picture.constScanLine(y) + r.left() * 4,
                std::size_t(r.width()) * 4);
  }
}

bool ScreenCopy::sendAllIfUnknown(const QImage& picture, std::vector<QRect>& changes,
                                  bool keepsLeft) {
  prepare(picture);
  if (anyLeftOut_ && !keepsLeft) known_ = false;
  if (known_) {
    // Pieces that the copy no longer knows differ from it whatever the picture holds now.
    if (!unknownPieces_.empty()) {
      for (const ChangedArea::Piece& piece : unknownPieces_) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(piece.y));
        auto* q = reinterpret_cast<std::uint32_t*>(copy_.scanLine(piece.y));
        for (int x = piece.left; x <= piece.right; ++x) q[x] = ~p[x];
      }
      unknownPieces_.clear();
    }
    for (const ChangedArea::Walk& walk : unknownWalks_) {
      for (int y = walk.top; y <= walk.bottom; ++y) {
        const int x = walk.x + walk.slope * (y - walk.top);
        reinterpret_cast<std::uint32_t*>(copy_.scanLine(y))[x] =
            ~reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y))[x];
      }
    }
    unknownWalks_.clear();
    return false;
  }
  // Nothing is known of the screen: all of it is sent, whatever the area.
  take(picture, picture.rect());
  pixelsChanged_ += areaOf(picture.rect());
  changes.push_back(picture.rect());
  return true;
}

std::vector<QRect> ScreenCopy::takeChanges(const QImage& picture, const QRect& area) {
  std::vector<QRect> changes;
  BandJoin joins(changes);
  if (sendAllIfUnknown(picture, changes)) return changes;
  const QRect r = area & picture.rect();
  if (r.isEmpty()) return changes;
  for (int bandTop = r.top() - r.top() % kTileHeight; bandTop <= r.bottom();
       bandTop += kTileHeight) {
    const std::size_t band = changes.size();
    pixelsChanged_ += compareBand(picture, copy_, &copy_, std::max(bandTop, r.top()),
                                  std::min(bandTop + kTileHeight - 1, r.bottom()), r.left(),
                                  r.right(), boxes_, changes);
    joins.join(bandTop, band);
  }
  return changes;
}

std::vector<QRect> ScreenCopy::takeChangesOf(const QImage& picture, const ChangedArea& area,
                                             bool watched) {
  static_assert(ChangedArea::kBandRows == kTileHeight, "a band of changes is a band of tiles");
  std::vector<QRect> changes;
  BandJoin joins(changes);
  const bool sameSize = area.size() == picture.size();
  const bool onlySent = sameSize && onlyPiecesSent(area);
  // Pieces and walks sent as they are change nothing else: what the copy left out stays the
  // screen's.
  const bool leaveOut =
      watched && sameSize && (area.isEmpty() || onlySent || onlyPiecesSent(area, true));
  if (sendAllIfUnknown(picture, changes, leaveOut)) return changes;
  if (!sameSize) return takeChanges(picture, picture.rect());
  static_assert(ChangedArea::kBandRows == kTileWidth, "a walk keeps to one tile");
  if (leaveOut) {
    for (int top = 0; top < picture.height(); top += kTileHeight) {
      const ChangedArea::Columns& c = area.band(top);
      if (c.empty()) continue;
      ChangedArea::Columns& left = leftOut_[std::size_t(top / kTileHeight)];
      left = left.empty()
                 ? c
                 : ChangedArea::Columns{std::min(left.left, c.left), std::max(left.right, c.right)};
      anyLeftOut_ = true;
    }
  }
  if (onlySent && samePieces(area.pieces(), sentPieces_)) {
    pixelsChanged_ += piecesWritten_;
    if (leaveOut) return sentForPieces_;
    // Another pass over the same pieces: the copy takes them, and the same rectangles go out.
    const std::ptrdiff_t stride = copy_.bytesPerLine() / 4;
    const auto* pictureBits = reinterpret_cast<const std::uint32_t*>(picture.constBits());
    auto* copyBits = reinterpret_cast<std::uint32_t*>(copy_.bits());
    for (const ChangedArea::Piece& piece : sentPieces_) {
      const std::ptrdiff_t at = std::ptrdiff_t(piece.y) * stride + piece.left;
      std::memcpy(copyBits + at, pictureBits + at, std::size_t(piece.right - piece.left + 1) * 4);
    }
    return sentForPieces_;
  }
  const std::int64_t changedBefore = pixelsChanged_;
  area.piecesByBand(pieces_, pieceStarts_);
  area.walksByBand(walks_, walkStarts_);
  for (int top = 0; top < picture.height(); top += kTileHeight) {
    const ChangedArea::Columns& c = area.band(top);
    if (c.empty()) continue;
    const std::size_t band = changes.size();
    if (area.inWalks(top)) {
      const std::size_t b = std::size_t(top / kTileHeight);
      pixelsChanged_ += takeWalks(walks_.data() + walkStarts_[b],
                                  walks_.data() + walkStarts_[b + 1], c, changes, leaveOut);
    } else if (area.inPieces(top)) {
      const std::size_t b = std::size_t(top / kTileHeight);
      const ChangedArea::Piece* first = pieces_.data() + pieceStarts_[b];
      const ChangedArea::Piece* end = pieces_.data() + pieceStarts_[b + 1];
      pixelsChanged_ += area.piecesCompared(top)
                            ? comparePieces(picture, first, end, c, changes)
                            : takePieces(picture, first, end, c, changes, leaveOut);
    } else {
      pixelsChanged_ += compareBand(
          picture, copy_, &copy_, top, std::min(top + kTileHeight, picture.height()) - 1,
          std::max(c.left, 0), std::min(c.right, picture.width() - 1), boxes_, changes);
    }
    joins.join(top, band);
  }
  if (onlySent) {
    sentPieces_ = area.pieces();
    sentForPieces_ = changes;
    piecesWritten_ = pixelsChanged_ - changedBefore;
  }
  return changes;
}

bool ScreenCopy::onlyPiecesSent(const ChangedArea& area, bool walks) {
  if (area.pieces().empty() && !walks) return false;
  for (int top = 0; top < area.size().height(); top += kTileHeight) {
    if (area.band(top).empty() || (walks && area.inWalks(top))) continue;
    if (!area.inPieces(top) || area.piecesCompared(top)) return false;
  }
  return true;
}

std::vector<QRect> ScreenCopy::differences(const QImage& picture, const QImage& shown,
                                           const ChangedArea& area) {
  std::vector<QRect> changes;
  BandJoin joins(changes);
  if (shown.size() != picture.size() || area.size() != picture.size()) {
    if (!picture.isNull()) changes.push_back(picture.rect());
    return changes;
  }
  std::vector<TileBox> boxes;
  for (int top = 0; top < picture.height(); top += kTileHeight) {
    const ChangedArea::Columns& c = area.band(top);
    if (c.empty()) continue;
    const std::size_t band = changes.size();
    compareBand(picture, shown, nullptr, top, std::min(top + kTileHeight, picture.height()) - 1,
                std::max(c.left, 0), std::min(c.right, picture.width() - 1), boxes, changes);
    joins.join(top, band);
  }
  return changes;
}

std::int64_t ScreenCopy::compareBand(const QImage& picture, const QImage& shown, QImage* update,
                                     int top, int bottom, int left, int right,
                                     std::vector<TileBox>& boxes, std::vector<QRect>& changes) {
  if (left > right) return 0;
  const int firstTile = left / kTileWidth;
  const int lastTile = right / kTileWidth;
  boxes.assign(std::size_t(lastTile - firstTile + 1), TileBox{0, -1, 0, -1});
  const std::size_t rowBytes = std::size_t(right - left + 1) * 4;
  bool any = false;
  std::int64_t differing = 0;
  for (int y = top; y <= bottom; ++y) {
    const auto* p = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
    const auto* q = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
    // Most rows are unchanged: one compare of the whole row passes them.
    if (std::memcmp(p + left, q + left, rowBytes) == 0) continue;
    any = true;
    auto* row = update ? reinterpret_cast<std::uint32_t*>(update->scanLine(y)) : nullptr;
    for (int t = firstTile; t <= lastTile; ++t) {
      const int from = std::max(t * kTileWidth, left);
      const int to = std::min(t * kTileWidth + kTileWidth - 1, right);
      const unsigned bits = differingPixels(p, q, from, to);
      if (bits == 0) continue;
      const int first = from + std::countr_zero(bits);
      const int last = from + int(std::bit_width(bits)) - 1;
      differing += countOf(bits);
      if (row) {
        // A whole tile goes in one fixed-size copy: its unchanged pixels are the same anyway.
        if (to - from + 1 == kTileWidth) {
          std::memcpy(row + from, p + from, kTileWidth * 4);
        } else {
          std::memcpy(row + first, p + first, std::size_t(last - first + 1) * 4);
        }
      }
      boxes[std::size_t(t - firstTile)].add(first, last, y);
    }
  }
  if (any) addTileRuns(boxes, changes);
  return differing;
}

std::int64_t ScreenCopy::takePieces(const QImage& picture, const ChangedArea::Piece* first,
                                    const ChangedArea::Piece* end, const ChangedArea::Columns& span,
                                    std::vector<QRect>& changes, bool leftOut) {
  if (first == end) return 0;
  const int firstTile = span.left / kTileWidth;
  boxes_.assign(std::size_t(span.right / kTileWidth - firstTile + 1), TileBox{0, -1, 0, -1});
  std::int64_t written = 0;
  // Rows found from the first pixel: scanLine would look for a shared copy at every piece.
  const std::ptrdiff_t stride = copy_.bytesPerLine() / 4;
  const auto* pictureBits = reinterpret_cast<const std::uint32_t*>(picture.constBits());
  auto* copyBits = reinterpret_cast<std::uint32_t*>(copy_.bits());
  // A tile that a piece crosses whole only gains that row: its columns are the tile's. Those
  // rows are kept as bits, one a row of the band, and joined with the boxes at the end.
  wholeRows_.assign(boxes_.size(), 0);
  const int top = first->y - first->y % kTileHeight;
  for (const ChangedArea::Piece* piece = first; piece != end; ++piece) {
    written += piece->right - piece->left + 1;
    if (!leftOut) {
      const std::ptrdiff_t at = std::ptrdiff_t(piece->y) * stride + piece->left;
      std::memcpy(copyBits + at, pictureBits + at, std::size_t(piece->right - piece->left + 1) * 4);
    }
    const int leftTile = piece->left / kTileWidth;
    const int rightTile = piece->right / kTileWidth;
    boxes_[std::size_t(leftTile - firstTile)].add(
        piece->left, std::min(leftTile * kTileWidth + kTileWidth - 1, piece->right), piece->y);
    if (rightTile == leftTile) continue;
    boxes_[std::size_t(rightTile - firstTile)].add(rightTile * kTileWidth, piece->right, piece->y);
    const auto bit = std::uint8_t(1u << (piece->y - top));
    std::uint8_t* whole = wholeRows_.data() + (leftTile - firstTile);
    for (int t = 1; t < rightTile - leftTile; ++t) whole[t] |= bit;
  }
  for (std::size_t t = 0; t < boxes_.size(); ++t) {
    const unsigned rows = wholeRows_[t];
    if (rows == 0) continue;
    const int left = (firstTile + int(t)) * kTileWidth;
    TileBox& box = boxes_[t];
    box.add(left, left + kTileWidth - 1, top + std::countr_zero(rows));
    box.add(left, left + kTileWidth - 1, top + int(std::bit_width(rows)) - 1);
  }
  addTileRuns(boxes_, changes);
  return written;
}

std::int64_t ScreenCopy::takeWalks(const ChangedArea::Walk* first, const ChangedArea::Walk* end,
                                   const ChangedArea::Columns& span, std::vector<QRect>& changes,
                                   bool leftOut) {
  if (first == end) return 0;
  const int firstTile = span.left / kTileWidth;
  boxes_.assign(std::size_t(span.right / kTileWidth - firstTile + 1), TileBox{0, -1, 0, -1});
  const std::ptrdiff_t stride = copy_.bytesPerLine() / 4;
  auto* copyBits = reinterpret_cast<std::uint32_t*>(copy_.bits());
  std::int64_t changed = 0;
  for (const ChangedArea::Walk* walk = first; walk != end; ++walk) {
    // Every pixel of the walk is its colour in the picture now.
    if (!leftOut) {
      std::uint32_t* q = copyBits + std::ptrdiff_t(walk->top) * stride + walk->x;
      const std::ptrdiff_t step = stride + walk->slope;
      for (int y = walk->top; y <= walk->bottom; ++y, q += step) *q = walk->pixel;
    }
    changed += walk->changed;
    // Its first and last changed pixels hold the others between them.
    TileBox& box = boxes_[std::size_t(walk->leftmost() / kTileWidth - firstTile)];
    box.add(walk->leftmost(), walk->rightmost(), walk->top);
    box.add(walk->leftmost(), walk->rightmost(), walk->bottom);
  }
  addTileRuns(boxes_, changes);
  return changed;
}

std::int64_t ScreenCopy::comparePieces(const QImage& picture, const ChangedArea::Piece* first,
                                       const ChangedArea::Piece* end,
                                       const ChangedArea::Columns& span,
                                       std::vector<QRect>& changes) {
  if (first == end) return 0;
  const int firstTile = span.left / kTileWidth;
  boxes_.assign(std::size_t(span.right / kTileWidth - firstTile + 1), TileBox{0, -1, 0, -1});
  const int lastX = picture.width() - 1;
  std::int64_t differing = 0;
  bool any = false;
  // The tiles of every row that the pieces reach, each compared once: the pieces of a face and
  // its shadow share most of their tiles. Whole tiles, as the compare of a band looks at them:
  // their pixels beside the pieces are unchanged, and so the same as the copy's.
  const std::size_t words = (boxes_.size() + 63) / 64;
  tileRows_.assign(words * kTileHeight, 0);
  const int top = first->y - first->y % kTileHeight;
  for (const ChangedArea::Piece* piece = first; piece != end; ++piece) {
    std::uint64_t* row = tileRows_.data() + std::size_t(piece->y - top) * words;
    const std::size_t to = std::size_t(piece->right / kTileWidth - firstTile);
    for (std::size_t t = std::size_t(piece->left / kTileWidth - firstTile); t <= to; ++t) {
      row[t / 64] |= std::uint64_t(1) << (t % 64);
    }
  }
  const std::ptrdiff_t stride = copy_.bytesPerLine() / 4;
  const auto* pictureBits = reinterpret_cast<const std::uint32_t*>(picture.constBits());
  auto* copyBits = reinterpret_cast<std::uint32_t*>(copy_.bits());
  for (int r = 0; r < kTileHeight; ++r) {
    const int y = top + r;
    const std::uint32_t* p = pictureBits + std::ptrdiff_t(y) * stride;
    std::uint32_t* q = copyBits + std::ptrdiff_t(y) * stride;
    for (std::size_t w = 0; w < words; ++w) {
      for (std::uint64_t marks = tileRows_[std::size_t(r) * words + w]; marks != 0;
           marks &= marks - 1) {
        const std::size_t t = w * 64 + std::size_t(std::countr_zero(marks));
        const int from = (firstTile + int(t)) * kTileWidth;
        const int to = std::min(from + kTileWidth - 1, lastX);
        const unsigned bits = differingPixels(p, q, from, to);
        if (bits == 0) continue;
        const int firstX = from + std::countr_zero(bits);
        const int lastDiffering = from + int(std::bit_width(bits)) - 1;
        differing += countOf(bits);
        if (to - from + 1 == kTileWidth) {
          std::memcpy(q + from, p + from, kTileWidth * 4);
        } else {
          std::memcpy(q + firstX, p + firstX, std::size_t(lastDiffering - firstX + 1) * 4);
        }
        boxes_[t].add(firstX, lastDiffering, y);
        any = true;
      }
    }
  }
  if (any) addTileRuns(boxes_, changes);
  return differing;
}

void ScreenCopy::addTileRuns(const std::vector<TileBox>& boxes, std::vector<QRect>& changes) {
  // Runs of neighbouring tiles become one rectangle while that wastes little.
  QRect run;
  for (const TileBox& b : boxes) {
    if (b.empty()) continue;
    const QRect box(QPoint(b.left, b.top), QPoint(b.right, b.bottom));
    if (run.isNull()) {
      run = box;
      continue;
    }
    const QRect merged = joinedBox(run, box);
    if (areaOf(merged) - areaOf(run) - areaOf(box) <= kMergeWaste) {
      run = merged;
    } else {
      changes.push_back(run);
      run = box;
    }
  }
  changes.push_back(run);
}

std::vector<QRect> joinNearBoxes(const std::vector<QRect>& boxes, std::int64_t slack,
                                 std::size_t lookBack) {
  const auto area = [](const QRect& r) { return std::int64_t(r.width()) * r.height(); };
  std::vector<QRect> joined;
  joined.reserve(boxes.size());
  for (QRect box : boxes) {
    if (box.isEmpty()) continue;
    for (bool grew = true; grew;) {
      grew = false;
      const std::size_t first = joined.size() > lookBack ? joined.size() - lookBack : 0;
      for (std::size_t i = joined.size(); i-- > first;) {
        const QRect merged = joinedBox(joined[i], box);
        if (area(merged) - area(joined[i]) - area(box) > slack) continue;
        box = merged;
        joined.erase(joined.begin() + std::ptrdiff_t(i));
        grew = true;
        break;
      }
    }
    joined.push_back(box);
  }
  return joined;
}

}  // namespace tolvani
