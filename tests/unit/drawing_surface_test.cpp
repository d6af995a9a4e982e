// Pixels of every image-surface operation on tiny images, and the font matching behind text.
#include "platform/drawing_surface.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/band_spans.h"
#include "platform/draw/shape_cache.h"
#include "platform/image_surface.h"
#include "platform/text/cp932.h"
#include "platform/text/font_faces.h"

namespace tolvani {
namespace {

// Every pixel different, so that a copy from the wrong place shows.
QImage patterned(int w, int h) {
  // A channel holds x * 16 only up to x = 15, and the same goes for y, so the pixels stay distinct
  // up to 16 by 16. A larger image would repeat itself and could hide a wrong copy.
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 16, y * 16, 0x5A));
  return image;
}

// RGB32 has no alpha of its own: pixel() reads it as 0xFF, so filling with 0 and with 0xFF000000
// gives the same black.
QImage filled(int w, int h, QRgb pixel) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(pixel);
  return image;
}

// The pixels that differ between two images of the same size.
std::vector<QPoint> changed(const QImage& before, const QImage& after) {
  // Points come out row by row, left to right within a row. Callers that compare whole lists must
  // put theirs in the same order.
  std::vector<QPoint> points;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) points.emplace_back(x, y);
  return points;
}

struct MulDivCase {
  int a, b, c, expected;
};

TEST(MulDiv, RoundsHalvesAwayFromZeroInSixtyFourBits) {
  // A zero divisor and a quotient that does not fit both give -1. That is also the true result of
  // -1 * 1 / 2, which is -0.5 rounded away from zero, so a caller cannot tell failure by the value
  // alone.
  const MulDivCase cases[] = {
      {12, 96, 72, 16},  // 12 points at 96 dpi
      {10, 96, 72, 13},  // 13.33
      {11, 96, 72, 15},  // 14.67
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {1, -1, 2, -1},
      {-1, -1, 2, 1},
      {3, 1, -2, -2},
      {-3, 1, -2, 2},
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {0, 7, 5, 0},
      {5, 1, 0, -1},
      {0, 0, 0, -1},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the product needs 64 bits
      {INT_MIN, 2, 2, INT_MIN},
      {INT_MAX, 2, 1, -1},  // a quotient beyond 32 bits
  };
  for (const MulDivCase& c : cases)
    EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(ImageSurface, StartsInTheDefaultState) {
  QImage image = filled(4, 4, qRgb(9, 9, 9));
  ImageSurface dc(image, 120);
  EXPECT_EQ(dc.width(), 4);
  EXPECT_EQ(dc.height(), 4);
  EXPECT_EQ(dc.logPixelsY(), 120);
  EXPECT_EQ(dc.currentFont(), LogFont{});
  EXPECT_EQ(dc.currentFont().faceName, "System");
  // Selecting returns the value replaced, so the first call reveals the default pen, and the
  // second shows that the new pen was kept while it puts the default back. The brush lines work
  // the same way.
  EXPECT_EQ(dc.selectPen({3, kWhite}), (Pen{1, kBlack}));
  EXPECT_EQ(dc.selectPen({1, kBlack}), (Pen{3, kWhite}));
  EXPECT_EQ(dc.selectBrush({rgb(1, 2, 3)}), (Brush{kWhite}));
  EXPECT_EQ(dc.selectBrush({kWhite}), (Brush{rgb(1, 2, 3)}));
  EXPECT_FALSE(dc.invalidated());
  EXPECT_TRUE(dc.dirtyRect().isEmpty());
  // Making a surface paints nothing: the pixel still has the colour from before.
  EXPECT_EQ(image.pixel(0, 0), qRgb(9, 9, 9));
}

TEST(ImageSurface, SelectFontReturnsWhatItReplaced) {
  QImage image = filled(4, 4, 0);
  ImageSurface dc(image, 96);
  LogFont big{-30, 0, 700, true, "MS Mincho"};
  const LogFont* original = dc.selectFont(&big);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(*original, LogFont{});
  EXPECT_EQ(dc.currentFont(), big);
  // The very address of big comes back, not an equal copy, so a selected LogFont has to stay alive
  // for as long as the surface may hand it out.
  EXPECT_EQ(dc.selectFont(original), &big);
  EXPECT_EQ(dc.currentFont(), LogFont{});
  dc.selectFont(&big);
  // Null is a valid argument and brings back the default font.
  dc.selectFont(nullptr);
  EXPECT_EQ(dc.currentFont(), LogFont{});
}

TEST(ImageSurface, RecordsRepaintRequests) {
  QImage image = filled(4, 4, 0);
  ImageSurface plain(image, 96);
  plain.invalidateAll(false);
  EXPECT_TRUE(plain.invalidated());
  EXPECT_FALSE(plain.eraseRequested());
  ImageSurface erasing(image, 96);
  erasing.invalidateAll(true);
  // An erase request sticks: the later call without erase must not take it back.
  erasing.invalidateAll(false);
  EXPECT_TRUE(erasing.eraseRequested());
}

struct RectCase {
  const char* name;
  int x, y, cx, cy;
  // Serves twice: as the pixels that must take the new colour and as the exact dirty rectangle.
  QRect inside;  // what the image holds of the rectangle
};

// Over the top left, x = -2 with width 4 covers columns -2 to 1, of which 0 and 1 are on the
// image. In the whole and beyond row, INT_MIN + INT_MAX is -1, so the rectangle ends left of the
// image and nothing is painted. The huge row starts at -100, and its end still fits an int.
const RectCase kRects[] = {
    {"inside", 2, 1, 3, 4, QRect(2, 1, 3, 4)},
    {"over the top left", -2, -3, 4, 5, QRect(0, 0, 2, 2)},
    {"over the bottom right", 6, 5, 10, 10, QRect(6, 5, 2, 1)},
    {"whole and beyond", INT_MIN, INT_MIN, INT_MAX, INT_MAX, QRect()},
    {"huge", -100, -100, INT_MAX, INT_MAX, QRect(0, 0, 8, 6)},
    {"left of the image", -5, 0, 5, 6, QRect()},
    {"below the image", 0, 6, 8, 1, QRect()},
    {"zero width", 3, 3, 0, 2, QRect()},
    {"negative height", 3, 3, 2, -2, QRect()},
};

TEST(ImageSurface, FillsClipToTheImage) {
  for (const RectCase& c : kRects) {
    // Both ways of filling must clip alike. patBlt takes its colour from the selected brush,
    // fillSolidRect from its argument.
    for (bool pattern : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pattern ? " patBlt" : " fillSolidRect"));
      QImage image = patterned(8, 6);
      const QImage before = image;
      ImageSurface dc(image, 96);
      const Colour colour = rgb(0x12, 0x34, 0x56);
      if (pattern) {
        dc.selectBrush({colour});
        dc.patBlt(c.x, c.y, c.cx, c.cy);
      } else {
        dc.fillSolidRect(c.x, c.y, c.cx, c.cy, colour);
      }
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_EQ(image.pixel(x, y),
                    c.inside.contains(x, y) ? qRgb(0x12, 0x34, 0x56) : before.pixel(x, y))
              << x << "," << y;
      // QRect compares coordinates, so where nothing is painted the dirty rectangle must be
      // exactly QRect(), not just some empty one.
      EXPECT_EQ(dc.dirtyRect(), c.inside);
    }
  }
}

TEST(ImageSurface, DirtyRectIsTheUnionOfChanges) {
  QImage image = filled(10, 10, 0);
  ImageSurface dc(image, 96);
  dc.fillSolidRect(1, 1, 2, 2, kWhite);
  dc.fillSolidRect(6, 5, 1, 3, kWhite);
  // The corners are inclusive: the fills cover (1, 1) to (2, 2) and (6, 5) to (6, 7). The result
  // is one bounding rectangle, so it also holds pixels between them that did not change.
  EXPECT_EQ(dc.dirtyRect(), QRect(QPoint(1, 1), QPoint(6, 7)));
}

struct BlitCase {
  const char* name;
  int x, y, cx, cy, srcX, srcY;
};

TEST(ImageSurface, SelfCopyReadsTheSourceFirst) {
  // The directions matter because source and destination overlap. In the down case (0, 5) takes
  // the old (0, 3), while (0, 3) itself is overwritten from (0, 1); a plain copy from top to
  // bottom would pass on the new value.
  const BlitCase cases[] = {
      {"down", 0, 2, 8, 6, 0, 0},
      {"up", 0, 0, 8, 6, 0, 2},
      {"right", 3, 0, 8, 6, 0, 0},
      {"left", 0, 0, 8, 6, 3, 0},
      {"down right", 1, 1, 5, 4, 0, 0},
      {"up left", 0, 0, 5, 4, 2, 1},
      {"down left", 0, 1, 5, 4, 1, 0},
      {"apart", 5, 3, 2, 2, 0, 0},
      {"onto itself", 1, 1, 3, 3, 1, 1},
      {"source beyond the edge", 0, 0, 4, 4, 6, 4},
      {"destination off the image", -2, -1, 4, 4, 3, 3},
  };
  for (const BlitCase& c : cases) {
    for (RasterOp op : {RasterOp::SrcCopy, RasterOp::MergeCopy}) {
      SCOPED_TRACE(std::string(c.name) + (op == RasterOp::SrcCopy ? " SrcCopy" : " MergeCopy"));
      QImage image = patterned(8, 6);
      const QImage before = image;
      ImageSurface dc(image, 96);
      dc.selectBrush({rgb(0xF0, 0x3C, 0x0F)});
      dc.bitBlt(c.x, c.y, c.cx, c.cy, c.srcX, c.srcY, op);
      // MergeCopy ANDs the source with the brush. SrcCopy gets a mask of all ones, so one
      // expression serves both, and the mask's alpha of 0xFF leaves the alpha of the pixels alone.
      const QRgb mask = op == RasterOp::MergeCopy ? qRgb(0xF0, 0x3C, 0x0F) : 0xFFFFFFFF;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
          const int sx = x - c.x + c.srcX;
          const int sy = y - c.y + c.srcY;
          // A destination pixel whose source lies off the image keeps its old value, unmasked even
          // under MergeCopy. With the source at (6, 4) on an 8 by 6 image, only the top left 2 by
          // 2 pixels of the 4 by 4 block are copied.
          const bool copied =
              QRect(c.x, c.y, c.cx, c.cy).contains(x, y) && before.rect().contains(sx, sy);
          ASSERT_EQ(image.pixel(x, y), copied ? (before.pixel(sx, sy) & mask) : before.pixel(x, y))
              << x << "," << y;
        }
      }
    }
  }
}

TEST(ImageSurface, MergeCopyClearsTheBitsOutsideTheBrush) {
  QImage image = filled(3, 2, qRgb(0xFF, 0x81, 0x7E));
  ImageSurface dc(image, 96);
  dc.selectBrush({rgb(0xFE, 0xFE, 0x7F)});
  // Source and destination are the same pixels, so each is masked in place: 0xFF & 0xFE is 0xFE,
  // 0x81 & 0xFE is 0x80, and 0x7E & 0x7F is 0x7E.
  dc.bitBlt(0, 0, 3, 2, 0, 0, RasterOp::MergeCopy);
  EXPECT_EQ(image.pixel(2, 1), qRgb(0xFE, 0x80, 0x7E));
}

struct LineCase {
  const char* name;
  std::vector<QPoint> path;  // moveTo the first, lineTo the others
  std::vector<QPoint> drawn;
};

TEST(ImageSurface, ThinLinesLeaveOutTheirLastPoint) {
  // In the shallow case y is 2x / 5 rounded to the nearest: 0, 0.4, 0.8, 1.2 and 1.6 give rows 0,
  // 0, 1, 1 and 2, and the end (5, 2) is left out. In the joined case the corner (2, 0) is still
  // painted, as the first point of the second line. A line from a point to itself paints nothing.
  const LineCase cases[] = {
      {"right", {{1, 1}, {4, 1}}, {{1, 1}, {2, 1}, {3, 1}}},
      {"left", {{4, 1}, {1, 1}}, {{4, 1}, {3, 1}, {2, 1}}},
      {"down", {{2, 0}, {2, 3}}, {{2, 0}, {2, 1}, {2, 2}}},
      {"diagonal down left", {{4, 0}, {1, 3}}, {{4, 0}, {3, 1}, {2, 2}}},
      {"shallow", {{0, 0}, {5, 2}}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"steep up", {{1, 5}, {3, 0}}, {{1, 5}, {1, 4}, {2, 3}, {2, 2}, {3, 1}}},
      {"one point", {{2, 2}, {2, 2}}, {}},
      {"from outside", {{-2, 1}, {2, 1}}, {{0, 1}, {1, 1}}},
      {"out of the left edge", {{2, 0}, {-3, 5}}, {{2, 0}, {1, 1}, {0, 2}}},
      {"joined", {{0, 0}, {2, 0}, {2, 2}}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = filled(6, 6, qRgb(0, 0, 0));
    const QImage before = image;
    ImageSurface dc(image, 96);
    dc.selectPen({1, rgb(0, 0xFF, 0)});
    dc.moveTo(c.path[0].x(), c.path[0].y());
    // Each lineTo starts where the one before ended, so the position moves to the end point even
    // though that point is not painted.
    for (std::size_t i = 1; i < c.path.size(); ++i) dc.lineTo(c.path[i].x(), c.path[i].y());
    std::vector<QPoint> drawn = changed(before, image);
    std::vector<QPoint> expected = c.drawn;
    // Expected points are listed in drawing order, but changed() gives them by row, so the
    // expected ones are sorted the same way before the comparison.
    auto byRow = [](QPoint a, QPoint b) {
      return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    };
    std::sort(expected.begin(), expected.end(), byRow);
    EXPECT_EQ(drawn, expected);
    for (QPoint p : drawn) EXPECT_EQ(image.pixel(p), qRgb(0, 0xFF, 0));
  }
}

TEST(ImageSurface, DefaultPenIsBlackAndThin) {
  QImage image = filled(5, 3, qRgb(0xFF, 0xFF, 0xFF));
  const QImage before = image;
  ImageSurface dc(image, 96);
  dc.moveTo(0, 1);
  // The end point x = 5 lies just past the image, and it is the one left out, so all five pixels
  // of the row turn black.
  dc.lineTo(5, 1);
  EXPECT_EQ(changed(before, image).size(), 5u);
  EXPECT_EQ(image.pixel(2, 1), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(2, 0), qRgb(0xFF, 0xFF, 0xFF));
}

TEST(ImageSurface, WidePenLinesAreAsWideAsThePen) {
  QImage image = filled(20, 12, 0xFF000000);
  ImageSurface dc(image, 96);
  dc.selectPen({5, kWhite});
  dc.moveTo(3, 6);
  dc.lineTo(16, 6);
  int column = 0;
  // Column 10 is well away from both ends of the line, so their shape does not count. Only pure
  // white is counted: a blended edge would make the total less than 5.
  for (int y = 0; y < 12; ++y) column += image.pixel(10, y) == 0xFFFFFFFF;
  EXPECT_EQ(column, 5);
  EXPECT_EQ(image.pixel(10, 6), 0xFFFFFFFFu);
  // Five rows about y = 6 are rows 4 to 8. The dirty rectangle has to grow with the pen, not just
  // follow the line's own row.
  EXPECT_TRUE(dc.dirtyRect().contains(QRect(10, 4, 1, 5)));
}

// Painted pixels of an arc on a black image, with their angles around the box centre.
struct ArcPixels {
  std::vector<QPoint> points;
  QPointF centre;
  double angleOf(QPoint p) const {  // degrees, anticlockwise on screen, 0 to 360
    // Image y grows downwards, so it is subtracted the other way round to make angles run
    // anticlockwise. About (12, 12), the pixel (12, 2) is at 90 and (12, 22) is at -90, which
    // becomes 270.
    double a = std::atan2(centre.y() - p.y(), p.x() - centre.x()) * 180 / std::numbers::pi;
    return a < 0 ? a + 360 : a;
  }
};

ArcPixels drawArc(QRect box, QPoint start, QPoint end, int penWidth = 1) {
  // Leaves seven pixels right of and below the box, room for half a wide pen. On the left and top
  // the box itself has to stay clear of the edge.
  QImage image = filled(box.right() + 8, box.bottom() + 8, 0xFF000000);
  ImageSurface dc(image, 96);
  dc.selectPen({penWidth, kWhite});
  // The right and bottom that arc takes are exclusive, while QRect's are the last pixels inside,
  // hence the + 1.
  dc.arc(box.left(), box.top(), box.right() + 1, box.bottom() + 1, start.x(), start.y(), end.x(),
         end.y());
  ArcPixels result;
  // Centre in pixel coordinates: a box at 2 with width 21 has its geometric centre at 12.5, and
  // half a pixel less gives 12, the middle pixel.
  result.centre = QRectF(box).center() - QPointF(0.5, 0.5);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (p == 0xFFFFFFFF) {
        result.points.emplace_back(x, y);
      } else {
        // EXPECT rather than ASSERT, as a fatal assertion cannot be used in a function that
        // returns a value. The failure is recorded and the scan goes on.
        EXPECT_EQ(p, 0xFF000000u) << "blended pixel at " << x << "," << y;
      }
    }
  return result;
}

TEST(ImageSurface, ArcWithEqualPointsDrawsTheWholeEllipse) {
  // Box (2, 2) to (23, 23) exclusive: a circle of radius 10 about (12, 12).
  for (QPoint same : {QPoint(0, 0), QPoint(12, 12), QPoint(30, 5)}) {
    // Start and end are equal in each round, so where they lie must not matter, even at the centre
    // itself, which gives no direction for a ray.
    const ArcPixels arc = drawArc(QRect(2, 2, 21, 21), same, same);
    std::vector<int> octants(8);
    for (QPoint p : arc.points) {
      const double r = std::hypot(p.x() - 12.0, p.y() - 12.0);
      EXPECT_NEAR(r, 10.0, 1.0) << p.x() << "," << p.y();
      // The remainder keeps an angle of exactly 360 inside the eight counters.
      ++octants[int(arc.angleOf(p) / 45) % 8];
    }
    // A radius check alone would pass for a partial arc; a minimum in each octant shows that the
    // curve goes all the way round.
    for (int count : octants) EXPECT_GE(count, 5);
    // The four ends of the box's axes.
    for (QPoint p : {QPoint(2, 12), QPoint(22, 12), QPoint(12, 2), QPoint(12, 22)})
      EXPECT_NE(std::find(arc.points.begin(), arc.points.end(), p), arc.points.end())
          << p.x() << "," << p.y();
  }
}

struct ArcCase {
  const char* name;
  QRect box;
  // These need not lie on the curve: only their direction from the box centre counts.
  QPoint start, end;
  double from, to;  // the angles, in degrees, that the painted pixels span
};

TEST(ImageSurface, ArcRunsAnticlockwiseFromTheStartRayToTheEndRay) {
  // For the wide box the centre is (22, 12), so (32, 2) is 10 right and 10 up, at 45°, and (12, 2)
  // is at 135°. Swapping start and end, as the first two rows do, turns a quarter into the other
  // three quarters.
  const ArcCase cases[] = {
      {"right to top", QRect(2, 2, 21, 21), {40, 12}, {12, 0}, 0, 90},
      {"top to right", QRect(2, 2, 21, 21), {12, 0}, {40, 12}, 90, 360},
      {"left to bottom", QRect(2, 2, 21, 21), {0, 12}, {12, 30}, 180, 270},
      // On a wide ellipse the ray at 45° meets the curve far from the parametric 45°.
      {"ellipse rays", QRect(2, 2, 41, 21), {32, 2}, {12, 2}, 45, 135},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ArcPixels arc = drawArc(c.box, c.start, c.end);
    ASSERT_FALSE(arc.points.empty());
    double low = 360, high = 0;
    for (QPoint p : arc.points) {
      const double a = arc.angleOf(p);
      // 0° and 360° are the same ray: fold the pixels at the ray to the side of the span.
      const double folded = (c.to == 360 && a < 5) ? a + 360 : a;
      low = std::min(low, folded);
      high = std::max(high, folded);
    }
    // On the circle, the pixel next to an axis is already about 5.7° off it (1 in 10), so a
    // tolerance of 4 requires the pixel on the axis itself.
    EXPECT_NEAR(low, c.from, 4);
    EXPECT_NEAR(high, c.to, 4);
  }
}

TEST(ImageSurface, WidePenArcIsCentredOnTheCurve) {
  const ArcPixels arc = drawArc(QRect(4, 4, 31, 31), {0, 0}, {0, 0}, 7);
  // Along the row through the centre, right of it: a band of 7 pixels about x = 34.
  std::vector<int> band;
  // The points are in row order, so the band comes out from left to right. Seven pixels from 31 to
  // 37 leave no room for a gap, and the middle one is 34, the last column of the box.
  for (QPoint p : arc.points)
    if (p.y() == 19 && p.x() > 19) band.push_back(p.x());
  ASSERT_EQ(band.size(), 7u);
  EXPECT_EQ(band.front(), 31);
  EXPECT_EQ(band.back(), 37);
}

TEST(ImageSurface, ArcOfAnEmptyBoxDrawsNothing) {
  QImage image = filled(10, 10, 0xFF000000);
  const QImage before = image;
  ImageSurface dc(image, 96);
  dc.selectPen({5, kWhite});
  // Equal points would mean the whole ellipse, but a box whose right equals its left has no size,
  // and not even the wide pen may leave a mark.
  dc.arc(5, 5, 5, 5, 0, 0, 0, 0);
  EXPECT_TRUE(changed(before, image).empty());
}

LogFont gothic(int height) {
  // A negative height gives a pixel size of the same magnitude, and the face name is held as CP932
  // bytes, hence the conversion.
  return LogFont{height, 0, 400, false, unicodeToCp932("ＭＳ ゴシック")};
}

TEST(ImageSurface, TextSitsInItsCellInTheTextColour) {
  const std::string text = unicodeToCp932("あA");
  const LogFont font = gothic(-20);
  // Measured with the font that resolveFont gives, so the expected cell follows whatever font is
  // installed instead of fixed numbers.
  const QFontMetrics metrics(resolveFont(font));
  for (BackgroundMode mode : {BackgroundMode::Transparent, BackgroundMode::Opaque}) {
    SCOPED_TRACE(mode == BackgroundMode::Opaque ? "opaque" : "transparent");
    QImage image = filled(80, 50, 0xFF000000);
    ImageSurface dc(image, 96);
    dc.selectFont(&font);
    dc.setBkMode(mode);
    dc.setTextColor(rgb(0, 0xFF, 0));
    dc.textOut(7, 9, text);

    const QRect cell(7, 9, metrics.horizontalAdvance(cp932ToUnicode(text)), metrics.height());
    // Guards the rest of the test: a cell that measured almost nothing would leave too little to
    // check.
    ASSERT_GT(cell.width(), 20);
    int textPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (!cell.contains(x, y)) {
          ASSERT_EQ(p, 0xFF000000u) << "outside the cell at " << x << "," << y;
          continue;
        }
        // Only the full text colour is counted, not the blended edges of the letters.
        textPixels += p == qRgb(0, 0xFF, 0);
        if (mode == BackgroundMode::Transparent) {
          // Text is pure green on black, so any red must come from a background that should not
          // have been painted.
          EXPECT_EQ(qRed(p), 0);  // no background
        }
      }
    }
    EXPECT_GT(textPixels, 20);
    if (mode == BackgroundMode::Opaque) {
      // No background colour was set, so white here is the default. The two opposite corners show
      // that the fill reaches the whole cell and not just the ink.
      EXPECT_EQ(image.pixel(cell.topLeft()), 0xFFFFFFFFu);
      EXPECT_EQ(image.pixel(cell.bottomRight()), 0xFFFFFFFFu);
    }
    // Holds in transparent mode too, although there only some pixels of the cell change.
    EXPECT_TRUE(dc.dirtyRect().contains(cell));
  }
}

TEST(ImageSurface, GatheredTextKeepsTheOrderOfOverlappingGlyphs) {
  // Faces and shadows that overlap their neighbours, as relief does with a wide pen.
  struct Out {
    int x, y;
    Colour colour;
    const char* text;
  };
  // Colours alternate while the glyphs overlap, so a batch that gathered all white text first and
  // all grey text after it would give a different picture.
  const Out outs[] = {{5, 5, kWhite, "A"},          {8, 8, rgb(90, 90, 90), "A"},
                      {14, 5, kWhite, "W"},         {17, 8, rgb(90, 90, 90), "W"},
                      {11, 6, rgb(0, 200, 0), "M"}, {30, 5, kWhite, "."}};
  const LogFont font = gothic(-20);
  auto draw = [&](bool gather) {
    QImage image = filled(60, 40, 0xFF000000);
    {
      ImageSurface dc(image, 96);
      dc.selectFont(&font);
      dc.setBkMode(BackgroundMode::Transparent);
      if (gather) dc.beginBatch();
      for (const Out& o : outs) {
        dc.setTextColor(o.colour);
        dc.textOut(o.x, o.y, o.text);
      }
      // The batch is closed before the image is read, so that nothing gathered is still waiting.
      if (gather) dc.endBatch();
    }
    return image;
  };
  const QImage atOnce = draw(false);
  // Two blank images would also be equal, so the reference must first be shown to hold something.
  ASSERT_NE(atOnce, filled(60, 40, 0xFF000000));
  EXPECT_EQ(draw(true), atOnce);
}

TEST(ImageSurface, LargeLettersBlendedFromMasksAreQtsOwnDrawing) {
  // Above 64 pixels a batch is blended from masks that the owner's cache keeps. The first
  // masks are checked against Qt (Qt draws everything if they differ), so the batch that
  // tells is the second: glyphs that overlap in one colour, glyphs far apart in it, and a
  // face that covers its shadow.
  struct Out {
    int x, y;
    Colour colour;
    const char* text;
  };
  const Colour shadow = rgb(90, 90, 90);
  const Colour face = rgb(250, 200, 60);
  const std::vector<Out> first = {{10, 10, kWhite, "\x82\xa0"}};
  const std::vector<Out> second = {{10, 10, shadow, "\x88\x9f"}, {14, 14, face, "\x88\x9f"},
                                   {70, 20, face, "\x82\xa0"},   {330, 40, face, "W"},
                                   {420, 8, shadow, "\x82\xa0"}, {424, 12, face, "\x82\xa0"}};
  const LogFont font = gothic(-100);
  auto draw = [&](ShapeCache* shapes) {
    QImage image = filled(560, 160, 0xFF000000);
    // Both batches go onto the same image, which is not cleared between them. Each has its own
    // surface, so the masks made by the first can reach the second only through the cache passed
    // in.
    for (const std::vector<Out>* batch : {&first, &second}) {
      ImageSurface dc(image, 96, nullptr, shapes);
      dc.selectFont(&font);
      dc.setBkMode(BackgroundMode::Transparent);
      dc.beginBatch();
      for (const Out& o : *batch) {
        dc.setTextColor(o.colour);
        dc.textOut(o.x, o.y, o.text);
      }
      dc.endBatch();
    }
    return image;
  };
  ShapeCache shapes;
  // Without a cache the surface gives the reference drawing that the masks must match pixel for
  // pixel.
  const QImage byQt = draw(nullptr);
  ASSERT_NE(byQt, filled(560, 160, 0xFF000000));
  EXPECT_EQ(draw(&shapes), byQt);
}

TEST(ShapeCache, PassesThatChangeTheirTextsStillFindTheirOwnShapes) {
  // A pass finds its texts along the order of the pass before: one that differs there, a text
  // added or left out, must still get its own shapes, and so must the texts after it.
  const LogFont logFont{-16, 0, 400, false, unicodeToCp932("ＭＳ ゴシック")};
  ShapeCache shapes;
  // One Font is used for all the passes, as the order it remembers is what this test is about.
  ShapeCache::Font& font = shapes.font(logFont);
  const auto glyphsOf = [](const ShapeCache::Text& text) {
    QList<quint32> glyphs;
    for (const ShapeCache::RunParts& part : text.parts) glyphs += part.glyphs;
    return glyphs;
  };
  // The second pass repeats the first. The third swaps in two new texts, the fourth is shorter and
  // in another order, and the last is longer than the one before and ends with a text not seen
  // until then.
  const std::vector<std::vector<std::string>> passes = {
      {"あ", "あ", "い", "い", "A person", "A person"},
      {"あ", "あ", "い", "い", "A person", "A person"},
      {"あ", "う", "い", "い", "Another", "A person"},
      {"い", "あ", "A person", "x", "Another"},
      {"あ", "あ", "い", "い", "A person", "A person", "う", "え"},
  };
  for (std::size_t p = 0; p < passes.size(); ++p) {
    // Marks the start of a new round; the texts that follow are looked up along the order of the
    // round before.
    font.startPass();
    for (const std::string& text : passes[p]) {
      SCOPED_TRACE("pass " + std::to_string(p) + ": " + text);
      const std::string bytes = unicodeToCp932(QString::fromStdString(text));
      // A cache made anew for this one text has no earlier order that could mislead it, so its
      // answer is the reference. It has to live until the comparisons are done, as expected refers
      // into it.
      ShapeCache fresh;
      const ShapeCache::Text& expected = fresh.font(logFont).text(bytes);
      const ShapeCache::Text& found = font.text(bytes);
      EXPECT_EQ(glyphsOf(found), glyphsOf(expected));
      EXPECT_EQ(found.advance, expected.advance);
      EXPECT_EQ(found.ink, expected.ink);
    }
  }
}

TEST(GlyphMasks, OverlappingGlyphsOfOneRunBlendOneAfterAnother) {
  // Qt blends the glyphs of its cache one after another, so that where two glyphs of one run
  // overlap (synthesised bold, 8 points) a pixel takes both blends in turn; one blend of their
  // joint coverage rounds differently. The first masks are checked against Qt, so the masks
  // that tell are the second's. Large letters, filled as one outline a run, overlap too.
  struct Case {
    LogFont font;
    int step;  // between the characters of a run
  };
  // The steps 7 and 10 are less than the 11 pixels of a full-width character, and 60 is less than
  // 100, so neighbouring characters crowd each other at both sizes.
  const Case cases[] = {{LogFont{-11, 0, 700, false, unicodeToCp932("ＭＳ ゴシック")}, 7},
                        {LogFont{-11, 0, 700, false, unicodeToCp932("ＭＳ ゴシック")}, 10},
                        {LogFont{-100, 0, 700, false, unicodeToCp932("ＭＳ ゴシック")}, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.font.height) + " px, step " + std::to_string(c.step));
    ShapeCache shapes;
    ShapeCache::Font& font = shapes.font(c.font);
    // Texts of one colour gathered into one run, as a batch gathers them.
    const auto run = [&](Colour colour, QPoint at, const std::vector<std::string>& texts) {
      TextRun r{colour, {}, {}, {}, QRect(), {}, {}};
      for (std::size_t i = 0; i < texts.size(); ++i) {
        // The point given is the top left of the row, while glyph positions count from the
        // baseline, so the ascent is added once here.
        const QPoint baseline = at + QPoint(c.step * int(i), font.ascent);
        const ShapeCache::Text& text = font.text(texts[i]);
        const QRect box = text.ink.translated(baseline).adjusted(-1, -1, 1, 1);
        for (const QGlyphRun& g : text.runs) {
          // A TextRun has a single raw font and a later glyph run overwrites it, so the texts
          // gathered here must all resolve to the same font.
          r.font = g.rawFont();
          r.glyphs += g.glyphIndexes();
          // From here on positions are image coordinates, which is why the reference below draws
          // its glyph runs at (0, 0).
          for (const QPointF& p : g.positions()) r.positions.push_back(p + baseline);
        }
        r.ink |= box;
        r.boxes.push_back(box);
        // Index just past this text's last glyph, parallel to boxes. Three texts of one glyph each
        // give 1, 2 and 3; one text of several glyphs gives a single entry.
        r.ends.push_back(r.glyphs.size());
      }
      return r;
    };
    const auto byQt = [](QImage& image, const std::vector<TextRun>& runs) {
      QPainter painter(&image);
      for (const TextRun& r : runs) {
        QGlyphRun g;
        g.setRawFont(r.font);
        g.setGlyphIndexes(r.glyphs);
        g.setPositions(r.positions);
        painter.setPen(toQColor(r.colour));
        painter.drawGlyphRun(QPointF(0, 0), g);
      }
    };
    const std::string a = unicodeToCp932("あ");
    const std::string w = unicodeToCp932("Ｗ");
    const int px = -c.font.height;
    // Wide enough for both layouts: at 11 pixels and step 7 it is 89, while the last of seven
    // characters starts at 12 + 42 = 54 and the single text of six ends near 10 + 66 = 76.
    const int width = 8 * c.step + 3 * px;
    const int height = 3 * px + 40;
    QImage image = filled(width, height, 0xFF000000);
    // The stride is passed in 32-bit pixels, not bytes, hence the division by 4.
    ASSERT_TRUE(shapes.masks().draw({run(kWhite, QPoint(5, 5), {a})},
                                    reinterpret_cast<std::uint32_t*>(image.bits()),
                                    image.bytesPerLine() / 4, image.size()));
    // A shadow and its face, each a row of characters closer than their width, and one text
    // of several glyphs that overlap within it.
    const std::vector<TextRun> second = {
        run(rgb(100, 60, 20), QPoint(12, 12), {a, w, a, a, w, w, a}),
        run(rgb(250, 180, 60), QPoint(10, 10), {a, w, a, a, w, w, a}),
        run(rgb(90, 200, 240), QPoint(10, 10 + px * 3 / 2), {a + w + a + w + w + a})};
    QImage expected = filled(width, height, 0xFF000000);
    byQt(expected, second);
    ASSERT_NE(expected, filled(width, height, 0xFF000000));
    // Takes away the letter of the first draw, so that both images start from plain black.
    image.fill(0xFF000000);
    ASSERT_TRUE(shapes.masks().draw(second, reinterpret_cast<std::uint32_t*>(image.bits()),
                                    image.bytesPerLine() / 4, image.size()));
    // Equality is exact, with no tolerance for rounding. Comparing the count makes a failure say
    // how many pixels differ.
    EXPECT_EQ(changed(expected, image).size(), 0u);
    // Moved (past the left edge too), the blend reports pieces that hold every pixel it
    // changed, each once: the pieces of a row neither overlap nor touch.
    for (const QPoint by : {QPoint(1, 1), QPoint(-14, 2)}) {
      SCOPED_TRACE("moved by " + std::to_string(by.x()));
      std::vector<TextRun> moved = second;
      for (TextRun& r : moved) {
        for (QPointF& p : r.positions) p += by;
        r.ink.translate(by);
      }
      // QImage copies share their pixels until one is written to. The call to bits() below comes
      // after this copy and detaches it; a pointer taken earlier would change both images and hide
      // every difference.
      const QImage before = image;
      ChangedArea area(image.size());
      ASSERT_TRUE(shapes.masks().draw(moved, reinterpret_cast<std::uint32_t*>(image.bits()),
                                      image.bytesPerLine() / 4, image.size(), &area));
      std::vector<ChangedArea::Piece> pieces;
      std::vector<std::size_t> starts;
      area.piecesByBand(pieces, starts);
      std::vector<std::vector<std::pair<int, int>>> rows(std::size_t(image.height()));
      for (const ChangedArea::Piece& piece : pieces) {
        // Pieces must already be clipped to the image, also for the run moved 14 pixels to the
        // left.
        ASSERT_GE(piece.left, 0);
        ASSERT_LT(piece.right, image.width());
        rows[std::size_t(piece.y)].emplace_back(piece.left, piece.right);
      }
      for (auto& row : rows) {
        std::sort(row.begin(), row.end());
        // The right end is inclusive, so after a piece from 3 to 5 the next may start at 7 at the
        // earliest: 5 would overlap and 6 would touch.
        for (std::size_t i = 1; i < row.size(); ++i) EXPECT_GT(row[i].first, row[i - 1].second + 1);
      }
      const std::vector<QPoint> differ = changed(before, image);
      // With no changed pixel, the loop below would check nothing and still pass.
      ASSERT_FALSE(differ.empty());
      for (const QPoint& p : differ) {
        const auto& row = rows[std::size_t(p.y())];
        // One direction only: every changed pixel has to be in a piece, but a piece may also hold
        // pixels that kept their value.
        EXPECT_TRUE(std::any_of(
            row.begin(), row.end(),
            [&p](const std::pair<int, int>& r) { return r.first <= p.x() && p.x() <= r.second; }))
            << p.x() << "," << p.y();
      }
    }
  }
}

TEST(ImageSurface, GatheredColumnsAndDiagonalsDrawAsAtOnce) {
  // Crossing columns and 45° lines of several colours, some off the image, one column drawn
  // twice: in a batch they go in row by row, and the later one must still win every pixel.
  auto draw = [](ImageSurface& dc) {
    // Rows -2 to 6 of column 3, of which 0 to 6 are on the image. The green fill of the same
    // column further down must replace rows 4 and 5.
    dc.fillSolidRect(3, -2, 1, 9, kWhite);
    dc.selectPen({1, rgb(200, 0, 0)});
    dc.moveTo(0, 0);
    dc.lineTo(12, 12);
    // Starts and ends off the image: x + y is 11 all along, so the line enters at (11, 0) and
    // leaves at the bottom after (2, 9).
    dc.moveTo(14, -3);
    dc.lineTo(-4, 15);
    // Crosses both diagonals, at (6, 5) and (6, 6), and being later it must turn those red pixels
    // blue.
    dc.fillSolidRect(6, 1, 1, 20, rgb(0, 0, 200));
    dc.fillSolidRect(3, 4, 1, 2, rgb(0, 200, 0));
    // Of its three pixels, (9, 2) lies on the second diagonal, so there the later black has to win
    // over red.
    dc.fillSolidRect(9, 2, 1, 3, 0);  // black over black: no change
    dc.fillSolidRect(-1, 0, 1, 5, kWhite);
  };
  QImage atOnce = filled(12, 10, 0xFF000000);
  QRect atOnceDirty;
  {
    ImageSurface dc(atOnce, 96);
    draw(dc);
    // Read before the surface goes out of scope, as the dirty rectangle belongs to the surface and
    // not to the image.
    atOnceDirty = dc.dirtyRect();
  }
  QImage gathered = filled(12, 10, 0xFF000000);
  ImageSurface dc(gathered, 96);
  dc.beginBatch();
  draw(dc);
  // The picture and the dirty rectangle are compared only after this call, once the gathered
  // shapes are in the image.
  dc.endBatch();
  EXPECT_EQ(gathered, atOnce);
  // Every changed pixel is in the dirty area, which is no larger than drawing at once makes it.
  EXPECT_TRUE(atOnceDirty.contains(dc.dirtyRect()));
  for (const QPoint& p : changed(filled(12, 10, 0xFF000000), gathered)) {
    EXPECT_TRUE(dc.dirtyRect().contains(p)) << p.x() << "," << p.y();
  }
}

TEST(ImageSurface, TextAtTheEndsOfTheIntRangeDrawsNothing) {
  const LogFont font = gothic(-20);
  QImage image = filled(40, 30, 0xFF000000);
  ImageSurface dc(image, 96);
  dc.selectFont(&font);
  // Opaque, so that a position that wrapped round onto the image would show at least as a white
  // cell.
  dc.setBkMode(BackgroundMode::Opaque);
  for (int x : {INT_MIN, INT_MAX, 0}) {
    for (int y : {INT_MIN, INT_MAX}) dc.textOut(x, y, "\x82\xa0");
    // Pairs the extreme x values with y = 0. For x = 0 it repeats INT_MAX, since text at (0, 0)
    // would rightly be drawn.
    dc.textOut(x, x == 0 ? INT_MAX : 0, "\x82\xa0");
  }
  EXPECT_EQ(image, filled(40, 30, 0xFF000000));
  EXPECT_TRUE(dc.dirtyRect().isEmpty());
  // The magnitude of INT_MIN does not fit an int, so the size is held at INT_MAX.
  EXPECT_EQ(fontPixelSize(INT_MIN), INT_MAX);
}

TEST(ImageSurface, TextBaselineIsTheFontAscentBelowY) {
  // A full stop sits on the baseline: its lowest pixel is just above y + ascent.
  const LogFont font = gothic(-24);
  const int ascent = QFontMetrics(resolveFont(font)).ascent();
  QImage image = filled(40, 40, 0xFF000000);
  ImageSurface dc(image, 96);
  dc.selectFont(&font);
  dc.setBkMode(BackgroundMode::Transparent);
  dc.setTextColor(kWhite);
  dc.textOut(5, 3, ".");
  // Rows are scanned downwards and any pixel that is not black counts, so this ends as the lowest
  // inked row. It stays -1 if nothing is drawn, which is far from the expected row.
  int lowest = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (image.pixel(x, y) != 0xFF000000) lowest = y;
  EXPECT_NEAR(lowest, 3 + ascent - 1, 1);
}

struct FaceCase {
  const char* face;  // UTF-8
  const char* family;
};

TEST(FontFaces, WindowsFacesBecomeTheInstalledJapaneseFonts) {
  // The same face is listed with an ordinary and a full-width space, and in Japanese and Latin
  // spelling. Names of installed fonts pass through unchanged, while an unknown or empty name
  // falls back to IPAGothic.
  const FaceCase cases[] = {
      {"System", "IPAGothic"},
      {"ＭＳ ゴシック", "IPAGothic"},
      {"ＭＳ　ゴシック", "IPAGothic"},
      {"MS Gothic", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"MS PGothic", "IPAPGothic"},
      {"ＭＳ ＵＩ Gothic", "IPAPGothic"},
      {"ＭＳ 明朝", "IPAMincho"},
      {"ＭＳ　明朝", "IPAMincho"},
      {"MS Mincho", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},
      {"MS PMincho", "IPAPMincho"},
      {"Terminal", "IPAGothic"},
      {"FixedSys", "IPAGothic"},
      {"IPAPMincho", "IPAPMincho"},
      {"DejaVu Serif", "DejaVu Serif"},
      {"No Such Face", "IPAGothic"},
      {"", "IPAGothic"},
  };
  for (const FaceCase& c : cases) {
    LogFont font;
    font.faceName = unicodeToCp932(QString::fromUtf8(c.face));
    // QFontInfo reports the font that Qt really found, where QFont::family would only repeat the
    // request, so this test needs the IPA and DejaVu fonts installed.
    EXPECT_EQ(QFontInfo(resolveFont(font)).family(), QString::fromLatin1(c.family)) << c.face;
  }
}

TEST(FontFaces, SizeWeightAndSlant) {
  struct Case {
    LogFont font;
    int pixelSize, weight;
  };
  // The sign of the height does not change the size, and a height of 0 gives 16 pixels. Weight 0
  // means the normal 400; other values are held to 1 to 1000, so 5000 becomes 1000 and -3 becomes
  // 1.
  const Case cases[] = {
      {{-20, 0, 400, false, "System"}, 20, 400},   {{24, 0, 700, false, "System"}, 24, 700},
      {{0, 0, 400, true, "System"}, 16, 400},      {{-12, 0, 0, false, "System"}, 12, 400},
      {{-12, 0, 5000, false, "System"}, 12, 1000}, {{-12, 0, -3, false, "System"}, 12, 1},
  };
  for (const Case& c : cases) {
    const QFont font = resolveFont(c.font);
    EXPECT_EQ(font.pixelSize(), c.pixelSize) << c.font.height;
    EXPECT_EQ(int(font.weight()), c.weight) << c.font.weight;
    EXPECT_EQ(font.italic(), c.font.italic);
  }
}

}  // namespace
}  // namespace tolvani
