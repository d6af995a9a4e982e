// The copy of the screen: what a presentation sends after drawing, tile by tile.
#include "platform/screen_copy.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "platform/image_surface.h"

namespace tolvani {
namespace {

std::string describe(const std::vector<QRect>& rects) {
  std::string s;
  for (const QRect& r : rects) {
    s += std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
         std::to_string(r.x()) + "+" + std::to_string(r.y()) + " ";
  }
  return s;
}

QImage black(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(0xFF000000);
  return image;
}

TEST(ScreenCopyTest, AnUnknownScreenTakesTheWholePicture) {
  QImage picture = black(40, 20);
  ScreenCopy copy;
  EXPECT_EQ(describe(copy.takeChanges(picture, QRect(3, 3, 2, 2))), "40x20+0+0 ");
  EXPECT_EQ(copy.pixelsChanged(), 40 * 20);
  EXPECT_TRUE(copy.takeChanges(picture, picture.rect()).empty());
  // A new size is a new screen.
  QImage larger = black(48, 20);
  EXPECT_EQ(describe(copy.takeChanges(larger, QRect(0, 0, 1, 1))), "48x20+0+0 ");
  copy.forget();
  EXPECT_EQ(describe(copy.takeChanges(larger, QRect(0, 0, 1, 1))), "48x20+0+0 ");
}

TEST(ScreenCopyTest, SendsTheBoxesOfTheChangedPixelsOfEachTile) {
  struct Case {
    const char* name;
    std::vector<QPoint> changed;
    QRect area;
    const char* sent;
  };
  const Case cases[] = {
      {"one pixel", {{9, 3}}, QRect(0, 0, 64, 24), "1x1+9+3 "},
      {"drawn again the same", {{9, 3}}, QRect(0, 0, 64, 24), ""},
      {"corners of one tile", {{8, 0}, {15, 7}}, QRect(0, 0, 64, 24), "8x8+8+0 "},
      {"neighbours across a tile edge", {{7, 2}, {8, 2}}, QRect(0, 0, 64, 24), "2x1+7+2 "},
      {"far apart in one band", {{0, 0}, {63, 0}}, QRect(0, 0, 64, 24), "1x1+0+0 1x1+63+0 "},
      // Boxes of the bands below join the box above them while that wastes little.
      {"one column through three bands",
       {{5, 6}, {5, 9}, {5, 17}},
       QRect(0, 0, 64, 24),
       "1x12+5+6 "},
      {"a band between them", {{20, 0}, {20, 23}}, QRect(0, 0, 64, 24), "1x1+20+0 1x1+20+23 "},
      {"too far apart across a band edge",
       {{32, 7}, {63, 8}},
       QRect(0, 0, 64, 24),
       "1x1+32+7 1x1+63+8 "},
      {"outside the area", {{40, 20}}, QRect(0, 0, 8, 8), ""},
      {"the same pixel in a later area", {}, QRect(32, 16, 32, 8), "1x1+40+20 "},
  };
  QImage picture = black(64, 24);
  ScreenCopy copy;
  copy.take(picture, picture.rect());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QPoint& p : c.changed) picture.setPixel(p, 0xFFFFFFFF);
    EXPECT_EQ(describe(copy.takeChanges(picture, c.area)), c.sent);
  }
  // Everything drawn has been taken: nothing is left to send.
  EXPECT_TRUE(copy.takeChanges(picture, picture.rect()).empty());
  EXPECT_EQ(copy.pixelsChanged(), 15);
}

TEST(ScreenCopyTest, ComparesOnlyTheSpansTheDrawingReported) {
  // Two bands reported, each with its own span of columns; a pixel that changed elsewhere
  // waits for an area that holds it.
  QImage picture = black(64, 24);
  ScreenCopy copy;
  copy.take(picture, picture.rect());
  for (const QPoint p : {QPoint(3, 1), QPoint(60, 1), QPoint(30, 12), QPoint(30, 20)})
    picture.setPixel(p, 0xFFFFFFFF);
  ChangedArea area(picture.size());
  area.addRow(1, 0, 7);
  area.addRow(12, 24, 40);
  EXPECT_EQ(area.bounds(), QRect(QPoint(0, 1), QPoint(40, 12)));
  EXPECT_EQ(describe(copy.takeChanges(picture, area)), "1x1+3+1 1x1+30+12 ");
  EXPECT_EQ(describe(copy.takeChanges(picture, ChangedArea::whole(picture.size()))),
            "1x1+60+1 1x1+30+20 ");
}

TEST(ScreenCopyTest, PiecesGoOutUncomparedAndTheCopyTakesThem) {
  // A band that changed only in pieces sends them as they are; the copy takes their pixels, so
  // that a later compare there sends only what changed again.
  QImage picture = black(32, 16);
  ScreenCopy copy;
  copy.take(picture, picture.rect());
  picture.setPixel(5, 3, 0xFFFF0000);
  ChangedArea pieces(picture.size());
  pieces.addPiece(3, 4, 6);
  pieces.addPiece(2, 9, 9);
  EXPECT_TRUE(pieces.inPieces(0));
  EXPECT_FALSE(pieces.piecesCompared(0));
  EXPECT_EQ(describe(copy.takeChanges(picture, pieces)), "6x2+4+2 ");
  picture.setPixel(5, 3, 0xFF000000);
  ChangedArea back(picture.size());
  back.add(QRect(0, 0, 16, 8));
  EXPECT_FALSE(back.inPieces(0));
  EXPECT_EQ(describe(copy.takeChanges(picture, back)), "1x1+5+3 ");
  EXPECT_TRUE(copy.takeChanges(picture, back).empty());
  // A piece in a band that also changed as a span is compared with the rest of the band.
  ChangedArea mixed(picture.size());
  mixed.add(QRect(0, 8, 2, 2));
  mixed.addPiece(12, 20, 22);
  EXPECT_FALSE(mixed.inPieces(8));
  picture.setPixel(21, 12, 0xFFFFFFFF);
  EXPECT_EQ(describe(copy.takeChanges(picture, mixed)), "1x1+21+12 ");
}

TEST(ScreenCopyTest, PiecesThatChangeEveryPixelSendWhatACompareSends) {
  // Pieces sent as they are, each changing every pixel it covers, give the boxes a compare of
  // their bands finds: pieces within one tile, across a tile edge, across many whole tiles,
  // overlapping, rows in any order, to the picture's edge (width 77).
  QImage picture = black(77, 24);
  ScreenCopy byPieces;
  ScreenCopy bySpans;
  byPieces.take(picture, picture.rect());
  bySpans.take(picture, picture.rect());
  ChangedArea pieces(picture.size());
  ChangedArea spans(picture.size());
  struct Piece {
    int y, left, right;
  };
  for (const Piece p :
       {Piece{5, 3, 70}, Piece{1, 9, 14}, Piece{3, 7, 8}, Piece{6, 20, 76}, Piece{2, 16, 39},
        Piece{0, 40, 47}, Piece{11, 1, 1}, Piece{9, 8, 31}, Piece{15, 24, 33}, Piece{12, 26, 60},
        Piece{20, 0, 76}, Piece{17, 60, 61}}) {
    pieces.addPiece(p.y, p.left, p.right);
    spans.addRow(p.y, p.left, p.right);
    for (int x = p.left; x <= p.right; ++x) picture.setPixel(x, p.y, 0xFFFFFFFF);
  }
  EXPECT_TRUE(pieces.inPieces(0) && pieces.inPieces(8) && pieces.inPieces(16));
  EXPECT_FALSE(pieces.piecesCompared(0));
  EXPECT_EQ(describe(byPieces.takeChanges(picture, pieces)),
            describe(bySpans.takeChanges(picture, spans)));
  EXPECT_TRUE(byPieces.takeChanges(picture, ChangedArea::whole(picture.size())).empty());
}

TEST(ScreenCopyTest, PassesOverTheSamePiecesSendWhatTheFirstSent) {
  // The passes of a saying blend the same pieces in a new colour, two passes at a time, moved
  // by a pixel between pairs. Each pass must send what a copy that never saw the passes before
  // would send, and leave the copy equal to the picture: the same pieces again, moved by a
  // pixel, in another order, one pixel wider across a tile edge, one piece fewer. Pieces overlap
  // (a face over its shadow) and meet end to end.
  struct Piece {
    int y, left, right;
  };
  const std::vector<Piece> first = {{1, 3, 20},  {2, 30, 44}, {9, 17, 23}, {13, 6, 40},
                                    {1, 10, 26}, {2, 21, 29}, {1, 0, 4}};
  std::vector<Piece> moved;
  for (const Piece p : first) moved.push_back({p.y + 1, p.left + 1, p.right + 1});
  const std::vector<Piece> reordered = {{9, 17, 23}, {13, 6, 40}, {1, 3, 20}, {2, 30, 44},
                                        {1, 0, 4},   {2, 21, 29}, {1, 10, 26}};
  const std::vector<Piece> wider = {{1, 3, 20},  {2, 30, 44}, {9, 17, 24}, {13, 6, 40},
                                    {1, 10, 26}, {2, 21, 29}, {1, 0, 4}};
  const std::vector<Piece> fewer = {{1, 3, 20}, {2, 30, 44}, {13, 6, 40}, {1, 10, 26}};
  const std::vector<Piece> passes[] = {first, first,     moved, moved, first, reordered,
                                       first, reordered, wider, fewer, first, wider};
  QImage picture = black(46, 24);
  ScreenCopy copy;
  copy.take(picture, picture.rect());
  std::uint32_t colour = 0xFF102030;
  for (const std::vector<Piece>& pass : passes) {
    colour += 0x00010101;
    ScreenCopy fresh;
    fresh.take(picture, picture.rect());
    ChangedArea pieces(picture.size());
    for (const Piece p : pass) {
      pieces.addPiece(p.y, p.left, p.right);
      for (int x = p.left; x <= p.right; ++x) picture.setPixel(x, p.y, colour);
    }
    ASSERT_FALSE(pieces.piecesCompared(0));
    const std::int64_t changedBefore = copy.pixelsChanged();
    EXPECT_EQ(describe(copy.takeChanges(picture, pieces)),
              describe(fresh.takeChanges(picture, pieces)));
    EXPECT_EQ(copy.pixelsChanged() - changedBefore, fresh.pixelsChanged());
    EXPECT_TRUE(copy.takeChanges(picture, ChangedArea::whole(picture.size())).empty());
  }
}

TEST(ScreenCopyTest, ComparedPiecesSendWhatACompareOfTheirBandSends) {
  // Pieces that may leave pixels as they were are compared, in them only: the rectangles are
  // those of a compare over the band's span, and a piece that changed nothing sends nothing.
  // Pieces overlap (a face over its shadow) and end at the picture's edge (width 45).
  QImage before = black(45, 24);
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) before.setPixel(x, y, 0xFF000000u | (x * 7 + y * 13));
  ScreenCopy byPieces;
  ScreenCopy bySpans;
  byPieces.take(before, before.rect());
  bySpans.take(before, before.rect());
  QImage picture = before;
  ChangedArea pieces(picture.size());
  ChangedArea spans(picture.size());
  pieces.setPiecesCompared(true);
  struct Piece {
    int y, left, right;
  };
  for (const Piece p : {Piece{1, 3, 20}, Piece{1, 10, 12}, Piece{2, 30, 44}, Piece{5, 0, 2},
                        Piece{9, 17, 17}, Piece{13, 6, 40}, Piece{18, 40, 44}}) {
    pieces.addPiece(p.y, p.left, p.right);
    spans.addRow(p.y, p.left, p.right);
  }
  for (const QPoint p : {QPoint(4, 1), QPoint(11, 1), QPoint(20, 1), QPoint(44, 2), QPoint(6, 13),
                         QPoint(23, 13), QPoint(40, 13)})
    picture.setPixel(p, 0xFFFFFFFF);
  // Written again as it was: in a piece, but no change.
  picture.setPixel(17, 9, before.pixel(17, 9));
  EXPECT_TRUE(pieces.piecesCompared(0));
  EXPECT_TRUE(pieces.inPieces(8));
  const std::vector<QRect> sent = byPieces.takeChanges(picture, pieces);
  EXPECT_EQ(describe(sent), describe(bySpans.takeChanges(picture, spans)));
  EXPECT_EQ(byPieces.pixelsChanged(), bySpans.pixelsChanged());
  for (const QRect& r : sent) EXPECT_FALSE(r.contains(17, 9));
  EXPECT_TRUE(byPieces.takeChanges(picture, ChangedArea::whole(picture.size())).empty());
  // A piece to compare makes its band's other pieces compared too.
  ChangedArea mixed(picture.size());
  mixed.addPiece(20, 0, 3);
  mixed.setPiecesCompared(true);
  mixed.addPiece(21, 8, 9);
  EXPECT_TRUE(mixed.piecesCompared(16));
  EXPECT_TRUE(byPieces.takeChanges(picture, mixed).empty());
}

TEST(ScreenCopyTest, BlackWalksRowsAndRingsSendWhatACompareSends) {
  // One-pixel columns and 45° lines in black over scattered ink, two to a tile in places,
  // crossing tiles and the picture's edge (width 45): the bands they alone changed go out as
  // their walks, the same rectangles as a compare of the whole picture, and the copy takes
  // them. A band that a fill changed too is compared.
  QImage picture = black(45, 40);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if ((x * 5 + y * 3) % 7 < 3) picture.setPixel(x, y, 0xFF000000u | (x * 7 + y * 13 + 1));
  ScreenCopy byWalks;
  ScreenCopy byCompare;
  byWalks.take(picture, picture.rect());
  byCompare.take(picture, picture.rect());
  InkMap ink;
  ink.reset(picture.size());
  ChangedArea changed;
  {
    ImageSurface dc(picture, 96, &ink);
    dc.beginBatch();
    for (int x = 1; x < picture.width(); x += 5) dc.fillSolidRect(x, 2, 1, 36, 0);
    for (int x = 0; x < 2 * picture.width(); x += 11) {
      dc.moveTo(x, 0);
      dc.lineTo(x - 40, 40);
      dc.moveTo(x - 45, 0);
      dc.lineTo(x - 5, 40);
    }
    dc.endBatch();
    dc.fillSolidRect(3, 33, 4, 2, 0);
    changed = dc.changes();
  }
  EXPECT_TRUE(changed.inWalks(0));
  EXPECT_TRUE(changed.inWalks(24));
  EXPECT_FALSE(changed.inWalks(32));
  const std::vector<QRect> sent = byWalks.takeChanges(picture, changed);
  EXPECT_EQ(describe(sent), describe(byCompare.takeChanges(picture, picture.rect())));
  EXPECT_EQ(byWalks.pixelsChanged(), byCompare.pixelsChanged());
  EXPECT_TRUE(byWalks.takeChanges(picture, picture.rect()).empty());
  // Black rows over the ink (the horizontal stripes) are compared in their rows alone.
  for (int y = 0; y < picture.height(); ++y) picture.setPixel((y * 11) % 45, y, 0xFF00FF00u);
  byWalks.take(picture, picture.rect());
  byCompare.take(picture, picture.rect());
  ink.reset(picture.size());
  {
    ImageSurface dc(picture, 96, &ink);
    for (int y = 1; y < picture.height(); y += 10) dc.fillSolidRect(0, y, 45, 1, 0);
    changed = dc.changes();
  }
  EXPECT_TRUE(changed.inPieces(0) && changed.piecesCompared(0));
  EXPECT_EQ(describe(byWalks.takeChanges(picture, changed)),
            describe(byCompare.takeChanges(picture, picture.rect())));
  EXPECT_EQ(byWalks.pixelsChanged(), byCompare.pixelsChanged());
  // So are the rows of a black ring, either side of its hole, and of a part of one.
  for (int y = 0; y < picture.height(); ++y) picture.setPixel((y * 7) % 45, y, 0xFF0000FFu);
  byWalks.take(picture, picture.rect());
  byCompare.take(picture, picture.rect());
  ink.reset(picture.size());
  {
    ImageSurface dc(picture, 96, &ink);
    dc.selectPen(Pen{3, 0});
    dc.arc(4, 3, 40, 37, 0, 0, 0, 0);
    dc.arc(-10, -5, 30, 20, 30, 0, 0, 20);
    changed = dc.changes();
  }
  EXPECT_TRUE(changed.inPieces(16) && changed.piecesCompared(16));
  EXPECT_EQ(describe(byWalks.takeChanges(picture, changed)),
            describe(byCompare.takeChanges(picture, picture.rect())));
  EXPECT_EQ(byWalks.pixelsChanged(), byCompare.pixelsChanged());
}

}  // namespace
}  // namespace tolvani
