// Measures a screenshot for end-to-end tests, which have no image tools of their own.
//   picture_probe FILE bands X0 X1    rows "top bottom" of each run of rows that hold a lit
//                                     pixel (r + g + b > 96) between columns X0 and X1
//   picture_probe FILE blocks         "lit mixed": aligned 2 x 2 blocks holding a lit pixel,
//                                     and those of them whose four pixels differ (a picture
//                                     stretched to twice its size has none)
//   picture_probe FILE box MIN        "x0 y0 x1 y1" of the grey or white pixels of level MIN
//                                     or more, or "none"
//   picture_probe FILE pixel X Y      "r,g,b"
//   picture_probe FILE count R G B    how many pixels have exactly that colour
//   picture_probe FILE size           "WxH"
//   picture_probe FILE edge Y N       the brightest component of the N pixels of row Y from its
//                                     first lit pixel on: a glyph's edge, whatever its colour
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool lit(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) > 96; }

int usage() {
  std::fprintf(stderr,
               "usage: picture_probe FILE bands X0 X1 | blocks | box MIN | pixel X Y | count R G B "
               "| size | edge Y N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const QImage image =
      QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) {
    std::fprintf(stderr, "picture_probe: cannot read %s\n", argv[1]);
    return 1;
  }
  const char* what = argv[2];
  if (!std::strcmp(what, "size")) {
    std::printf("%dx%d\n", image.width(), image.height());
  } else if (!std::strcmp(what, "pixel") && argc == 5) {
    const QRgb p = image.pixel(std::atoi(argv[3]), std::atoi(argv[4]));
    std::printf("%d,%d,%d\n", qRed(p), qGreen(p), qBlue(p));
  } else if (!std::strcmp(what, "count") && argc == 6) {
    const QRgb wanted = qRgb(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    long n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == wanted;
    }
    std::printf("%ld\n", n);
  } else if (!std::strcmp(what, "bands") && argc == 5) {
    const int x0 = std::max(0, std::atoi(argv[3]));
    const int x1 = std::min(image.width() - 1, std::atoi(argv[4]));
    int top = -1;
    for (int y = 0; y <= image.height(); ++y) {
      bool any = false;
      for (int x = x0; y < image.height() && x <= x1 && !any; ++x) any = lit(image.pixel(x, y));
      if (any && top < 0) top = y;
      if (!any && top >= 0) {
        std::printf("%d %d\n", top, y - 1);
        top = -1;
      }
    }
  } else if (!std::strcmp(what, "blocks")) {
    long litBlocks = 0;
    long mixed = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
      for (int x = 0; x + 1 < image.width(); x += 2) {
        const QRgb a = image.pixel(x, y), b = image.pixel(x + 1, y), c = image.pixel(x, y + 1),
                   d = image.pixel(x + 1, y + 1);
        if (!lit(a) && !lit(b) && !lit(c) && !lit(d)) continue;
        ++litBlocks;
        if (a != b || a != c || a != d) ++mixed;
      }
    }
    std::printf("%ld %ld\n", litBlocks, mixed);
  } else if (!std::strcmp(what, "box") && argc == 4) {
    const int min = std::atoi(argv[3]);
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) < min || qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) continue;
        if (x0 < 0 || x < x0) x0 = x;
        if (y0 < 0) y0 = y;
        if (x > x1) x1 = x;
        y1 = y;
      }
    }
    if (x0 < 0) {
      std::printf("none\n");
    } else {
      std::printf("%d %d %d %d\n", x0, y0, x1, y1);
    }
  } else if (!std::strcmp(what, "edge") && argc == 5) {
    const int y = std::atoi(argv[3]);
    const int n = std::atoi(argv[4]);
    if (y < 0 || y >= image.height()) return usage();
    int x = 0;
    while (x < image.width() && !lit(image.pixel(x, y))) ++x;
    for (int i = 0; i < n && x + i < image.width(); ++i) {
      const QRgb p = image.pixel(x + i, y);
      std::printf("%s%d", i ? " " : "", std::max({qRed(p), qGreen(p), qBlue(p)}));
    }
    std::printf("\n");
  } else {
    return usage();
  }
  return 0;
}
