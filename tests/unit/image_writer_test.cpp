// The joining of a tick's boxes into the shared-memory puts of the X11 writer.
#include "platform/x11/image_writer.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QRegion>
#include <vector>

namespace tolvani {
namespace {

// The strokes of a large letter as the compare finds them: small boxes in every tile of a
// 96-pixel square, apart by a few pixels.
std::vector<QRect> strokes(QPoint at) {
  std::vector<QRect> rects;
  for (int y = 0; y < 96; y += 8) {
    for (int x = 0; x < 96; x += 8) rects.emplace_back(at.x() + x + 2, at.y() + y + 1, 3, 6);
  }
  return rects;
}

TEST(JoinedForPutTest, JoinsNearBoxesKeepsFarOnesApartAndCoversEveryPixel) {
  struct Case {
    const char* name;
    std::vector<QRect> rects;
    std::size_t requests;
  };
  std::vector<QRect> twoLetters = strokes({100, 40});
  for (const QRect& r : strokes({1500, 900})) twoLetters.push_back(r);
  const std::vector<Case> cases = {
      {"nothing", {}, 0},
      {"one box", {QRect(5, 5, 10, 10)}, 1},
      {"a letter's strokes", strokes({100, 40}), 1},
      {"far corners", {QRect(0, 0, 8, 8), QRect(1900, 1000, 8, 8)}, 2},
      {"two letters far apart", twoLetters, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QRect> joined = joinedForPut(c.rects);
    EXPECT_EQ(joined.size(), c.requests);
    QRegion covered;
    for (const QRect& r : joined) covered += r;
    for (const QRect& r : c.rects) EXPECT_TRUE((QRegion(r) - covered).isEmpty()) << r.x() << r.y();
  }
}

}  // namespace
}  // namespace tolvani
