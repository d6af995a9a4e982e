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
// spans hold few pixels that did not change. The screen's copy is compared only there. A band
// whose every change came as pieces of rows (glyphs blended from masks, which change no pixel
// outside them) keeps the pieces too, and the screen's copy is compared only in them. Large
// letters' pieces, which change nearly every pixel they cover and leave most pixels of their
// boxes as they were, go to the screen as they are, without a compare. So do the walks of a
// band that only the one-pixel walks of a transition changed: they say which pixels changed.
class ChangedArea : public BandSpans {
 public:
  // A piece of one row, from column left to column right.
  struct Piece {
    int y, left, right;
  };
  // A walk of one pixel a row down one band and one tile (as many columns as a band has rows,
  // from a multiple of them): the pixels at x + slope · (y − top)
  // from row top to row bottom, all of them pixel now, the first and the last changed and
  // changed of them in all; the walk's band changed nowhere else.
  struct Walk {
    int x, top, bottom, slope, changed;
    std::uint32_t pixel;
    int leftmost() const { return slope < 0 ? x + slope * (bottom - top) : x; }
    int rightmost() const { return slope > 0 ? x + slope * (bottom - top) : x; }
  };

  // Nothing changed in a picture of this size.
  explicit ChangedArea(QSize size = {}) {
    assign(size, false);
    kinds_.assign(bands_.size(), Kind::Unchanged);
  }
  // All of the picture.
  static ChangedArea whole(QSize size);

  void add(const QRect& rect) {
    if (rect.isEmpty()) return;
    BandSpans::add(rect);
    noteRows(rect.top(), rect.bottom());
    for (int b = rect.top() / kBandRows; b <= rect.bottom() / kBandRows; ++b) {
      kinds_[std::size_t(b)] = Kind::Span;
    }
  }
  // Row y changed, at most from column left to column right.
  void addRow(int y, int left, int right) {
    widen(y, left, right);
    kinds_[std::size_t(y / kBandRows)] = Kind::Span;
  }
  // Row y changed, at most from column left to column right, within the picture; the band
  // keeps the piece while all its changes come so.
  void addPiece(int y, int left, int right) {
    widen(y, left, right);
    Kind& kind = kinds_[std::size_t(y / kBandRows)];
    if (kind == Kind::Span) return;
    if (kind == Kind::Walks) {
      kind = Kind::Span;
      return;
    }
    // A band with a piece to compare is compared in all its pieces.
    if (kind != Kind::Compared) kind = comparePieces_ ? Kind::Compared : Kind::Pieces;
    pieces_.push_back({y, left, right});
  }
  // The walk changed its band, which goes to the screen as its walks while all its changes
  // come so; a band with other changes is compared in its span.
  void addWalk(const Walk& walk) {
    widen(walk.top, walk.leftmost(), walk.rightmost());
    widen(walk.bottom, walk.leftmost(), walk.rightmost());
    Kind& kind = kinds_[std::size_t(walk.top / kBandRows)];
    if (kind == Kind::Unchanged) kind = Kind::Walks;
    if (kind != Kind::Walks) {
      kind = Kind::Span;
      return;
    }
    walks_.push_back(walk);
  }
  // Whether the pieces added from now on are compared with the screen's copy (they may leave
  // pixels as they were) or go to the screen as they are. Every drawing that adds pieces says
  // so first (the text's blend, black fills, black rings): none relies on another's choice.
  void setPiecesCompared(bool compared) { comparePieces_ = compared; }

  bool isEmpty() const { return bottom_ < top_; }
  // The smallest rectangle that holds every span, from the first changed row to the last.
  QRect bounds() const;
  // Pixels the screen's copy is compared in: the pieces of bands in pieces (a pixel in two
  // pieces counted twice), the walks of bands in walks, the spans over whole bands of the
  // others.
  std::int64_t area() const;

  // Whether the band that holds row y changed only in pieces.
  bool inPieces(int y) const {
    const Kind kind = kinds_[std::size_t(y / kBandRows)];
    return kind == Kind::Pieces || kind == Kind::Compared;
  }
  // Whether the pieces of that band are to be compared, not sent as they are.
  bool piecesCompared(int y) const { return kinds_[std::size_t(y / kBandRows)] == Kind::Compared; }
  // Whether the band that holds row y changed only in walks.
  bool inWalks(int y) const { return kinds_[std::size_t(y / kBandRows)] == Kind::Walks; }
  // The walks of every band that changed only in walks, as piecesByBand gives the pieces.
  void walksByBand(std::vector<Walk>& walks, std::vector<std::size_t>& starts) const;
  // The pieces of every band that changed only in pieces, band by band from the top; where
  // the pieces of each band begin in them, by band, and where the last band's end.
  void piecesByBand(std::vector<Piece>& pieces, std::vector<std::size_t>& starts) const;
  // Every piece added, in the order they came, of bands in pieces or not.
  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  enum class Kind : std::uint8_t { Unchanged, Pieces, Compared, Walks, Span };

  void noteRows(int top, int bottom) {
    if (top < top_) top_ = top;
    if (bottom > bottom_) bottom_ = bottom;
  }
  void widen(int y, int left, int right) {
    noteRows(y, y);
    Columns& c = bands_[std::size_t(y / kBandRows)];
    if (c.empty()) {
      c = {left, right};
    } else {
      if (left < c.left) c.left = left;
      if (right > c.right) c.right = right;
    }
  }

  int top_ = std::numeric_limits<int>::max();
  int bottom_ = -1;
  std::vector<Kind> kinds_;    // of each band
  std::vector<Piece> pieces_;  // in the order they came, of bands that may have become spans
  std::vector<Walk> walks_;    // the same for walks
  bool comparePieces_ = false;
};

}  // namespace tolvani
