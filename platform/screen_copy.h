// What the screen shows of a picture, kept as a copy of every pixel sent, so that a tick sends
// only the pixels that differ from it. Pieces and walks sent without a compare are copied as
// they go, or, for a watched picture, only once something that a compare reads is drawn. The
// picture's drawing marks an area that may have changed; most of it often has not (a transition
// over a black screen, text drawn again in the same colour), and comparing costs far less than
// sending.
#pragma once

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/band_spans.h"

namespace tolvani {

class ScreenCopy {
 public:
  // Compared in tiles of this many pixels a row and rows: a changed pixel costs at most its
  // tile's box of changes, and a tick at most one rectangle per tile row and run of tiles.
  static constexpr int kTileWidth = 8;
  static constexpr int kTileHeight = 8;

  // The screen's content is unknown (nothing sent yet, a new size): every pixel differs.
  void forget();

  // The rectangles, within area, that hold every pixel of the picture (Format_RGB32) that
  // differs from the screen; the copy then holds them as sent. Rectangles do not overlap and
  // are listed from the top down.
  std::vector<QRect> takeChanges(const QImage& picture, const QRect& area);
  // The same within what the drawing reported as changed, band by band.
  std::vector<QRect> takeChanges(const QImage& picture, const ChangedArea& area) {
    return takeChangesOf(picture, area, false);
  }
  // The same for a watched picture: every drawing on it since the last takeChanges (an
  // ImageSurface that watches this copy) called beforeDrawing before it changed a pixel that
  // is compared. Pieces and walks sent as they are then stay out of the copy: the screen shows
  // the picture there, and the passes of a saying blend the same pieces again and again (the
  // frames of the stripes draw walks one after the other), while only a later compare reads
  // them.
  std::vector<QRect> takeWatchedChanges(const QImage& picture, const ChangedArea& area) {
    return takeChangesOf(picture, area, true);
  }
  // The picture is to change where a compare reads it: the copy takes, from the picture, the
  // pixels it left out. Until now the picture showed what the screen does, except where it
  // changed since the last takeChanges (drawn, only pieces and walks sent as they are), which
  // goes out again at the next.
  void beforeDrawing(const QImage& picture, const ChangedArea* drawn = nullptr);

  // The rectangles, within the spans of area, that hold every pixel where the picture differs
  // from shown, what the screen shows as kept elsewhere (a buffer the display holds); shown
  // is only read. Listed as takeChanges lists them.
  static std::vector<QRect> differences(const QImage& picture, const QImage& shown,
                                        const ChangedArea& area);

  // The screen now shows this area of the picture (an exposure was answered in full).
  void take(const QImage& picture, const QRect& area);

  // Pixels that differed, summed over every takeChanges; the figure against pixels sent.
  std::int64_t pixelsChanged() const { return pixelsChanged_; }

 private:
  std::vector<QRect> takeChangesOf(const QImage& picture, const ChangedArea& area, bool watched);
  void prepare(const QImage& picture);
  // Whether all of the picture went out, the screen's content being unknown. Pixels left out
  // of the copy make it unknown unless this drawing only sends pieces (keepsLeft): nobody
  // brought them in before the picture changed.
  bool sendAllIfUnknown(const QImage& picture, std::vector<QRect>& changes, bool keepsLeft = false);
  // Nothing is left out of the copy (it took all of the picture, or forgets it).
  void leaveNothingOut();
  // The box of the differences in one tile of a band, built row by row.
  struct TileBox {
    int left, right, top, bottom;
    bool empty() const { return right < left; }
    // Widens the box to hold columns from to to of row y, rows coming in any order.
    void add(int from, int to, int y) {
      if (empty()) {
        *this = {from, to, y, y};
        return;
      }
      left = std::min(left, from);
      right = std::max(right, to);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  };
  // Compares rows top to bottom (within one band of tiles), columns left to right; update,
  // when given (shown itself), takes the pixels that differ. Returns how many differed.
  static std::int64_t compareBand(const QImage& picture, const QImage& shown, QImage* update,
                                  int top, int bottom, int left, int right,
                                  std::vector<TileBox>& boxes, std::vector<QRect>& changes);
  // The pieces of one band (first to end, within span) go out as they are, without a compare:
  // the blends that report them change nearly every pixel they write. The copy takes them
  // unless leftOut. Returns the pixels of the pieces.
  std::int64_t takePieces(const QImage& picture, const ChangedArea::Piece* first,
                          const ChangedArea::Piece* end, const ChangedArea::Columns& span,
                          std::vector<QRect>& changes, bool leftOut);
  // The same band compared with the copy only in the tiles of its pieces, the band's only
  // changes: it sends what a compare of the whole band would. Returns how many differed.
  std::int64_t comparePieces(const QImage& picture, const ChangedArea::Piece* first,
                             const ChangedArea::Piece* end, const ChangedArea::Columns& span,
                             std::vector<QRect>& changes);
  // The walks of one band go out as they are, without a compare: they hold every pixel that
  // changed there, and the copy takes them unless leftOut. Returns how many pixels they changed.
  std::int64_t takeWalks(const ChangedArea::Walk* first, const ChangedArea::Walk* end,
                         const ChangedArea::Columns& span, std::vector<QRect>& changes,
                         bool leftOut);
  // Whether the area changed only in pieces that go out as they are, and, with walks, or in
  // walks.
  static bool onlyPiecesSent(const ChangedArea& area, bool walks = false);
  // The boxes of a band's tiles as rectangles, neighbours joined while that wastes little.
  static void addTileRuns(const std::vector<TileBox>& boxes, std::vector<QRect>& changes);

  QImage copy_;
  std::vector<TileBox> boxes_;              // of the band being compared
  std::vector<ChangedArea::Piece> pieces_;  // of the drawing compared, band by band
  std::vector<std::size_t> pieceStarts_;
  std::vector<ChangedArea::Walk> walks_;  // the same for walks
  std::vector<std::size_t> walkStarts_;
  std::vector<std::uint64_t> tileRows_;  // of the band compared in pieces: its tiles to compare
  std::vector<std::uint8_t> wholeRows_;  // of the band taken in pieces: rows crossing each tile
  // The last drawing that changed only pieces sent as they are, and what went out for it: a
  // saying's passes blend the same pieces two at a time (it moves by a pixel between pairs),
  // and the rectangles of pieces sent as they are follow from the pieces alone.
  std::vector<ChangedArea::Piece> sentPieces_;
  std::vector<QRect> sentForPieces_;
  std::int64_t piecesWritten_ = 0;
  // Of a watched picture, by band: columns that may hold pixels sent as they are and left out
  // of the copy (the picture's are the screen's there); and pieces and walks drawn before the
  // copy took them in the same tick, whose pixels the copy no longer knows.
  std::vector<ChangedArea::Columns> leftOut_;
  bool anyLeftOut_ = false;
  std::vector<ChangedArea::Piece> unknownPieces_;
  std::vector<ChangedArea::Walk> unknownWalks_;
  std::vector<std::size_t> unknownStarts_;
  bool known_ = false;
  std::int64_t pixelsChanged_ = 0;
};

// Rectangles that hold every one of boxes, fewer: a box joins an earlier one (of the last
// lookBack, which boxes coming top down leave near it) wherever that adds no more than slack
// pixels, again as long as the joined box reaches another. The result's boxes may overlap.
// What a display does for every box it is sent costs about what a few thousand pixels more do.
std::vector<QRect> joinNearBoxes(const std::vector<QRect>& boxes, std::int64_t slack,
                                 std::size_t lookBack);

}  // namespace tolvani
