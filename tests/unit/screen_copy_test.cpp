// The copy of the screen: what a presentation sends after drawing, tile by tile.
#include "platform/screen_copy.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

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

TEST(ScreenCopyTest, PiecesGoOutUncomparedAndTheirTilesAreComparedAgainInFull) {
  // A band that changed only in pieces sends them as they are; the copy of their tiles is not
  // taken, so a later compare there must send what it looks at, even a pixel back as it was
  // (the screen shows the piece). A tile compared whole is known again.
  QImage picture = black(32, 16);
  ScreenCopy copy;
  copy.take(picture, picture.rect());
  picture.setPixel(5, 3, 0xFFFF0000);
  ChangedArea pieces(picture.size());
  pieces.addPiece(3, 4, 6);
  pieces.addPiece(2, 9, 9);
  EXPECT_TRUE(pieces.inPieces(0));
  EXPECT_EQ(describe(copy.takeChanges(picture, pieces)), "6x2+4+2 ");
  picture.setPixel(5, 3, 0xFF000000);
  ChangedArea back(picture.size());
  back.add(QRect(5, 3, 1, 1));
  // The band's rows of the stale tile, within the span.
  EXPECT_EQ(describe(copy.takeChanges(picture, back)), "1x8+5+0 ");
  ChangedArea tiles(picture.size());
  tiles.add(QRect(0, 0, 16, 8));
  EXPECT_FALSE(tiles.inPieces(0));
  EXPECT_EQ(describe(copy.takeChanges(picture, tiles)), "16x8+0+0 ");
  EXPECT_TRUE(copy.takeChanges(picture, tiles).empty());
  // A piece in a band that also changed as a span is compared with the rest of the band.
  ChangedArea mixed(picture.size());
  mixed.add(QRect(0, 8, 2, 2));
  mixed.addPiece(12, 20, 22);
  EXPECT_FALSE(mixed.inPieces(8));
  picture.setPixel(21, 12, 0xFFFFFFFF);
  EXPECT_EQ(describe(copy.takeChanges(picture, mixed)), "1x1+21+12 ");
}

}  // namespace
}  // namespace tolvani
