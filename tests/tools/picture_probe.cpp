// Measures a picture for end-to-end tests, which have no image tools of their own: a file, or
// the screen itself, read straight from the X server (turning a screenshot into text through
// an image tool costs seconds a call at full-HD sizes).
//   picture_probe SOURCE [-crop WxH+X+Y] MEASURE...
// SOURCE is a picture file or "x11", the root window of the screen $DISPLAY names, with every
// window on it; -crop keeps that region (clipped to the picture), its corner becoming 0,0.
//   bands X0 X1 [CLASS]   rows "top bottom" of each run of rows that hold a pixel of CLASS
//                         (default sum:96, a lit pixel) between columns X0 and X1
//   blocks                "lit mixed": aligned 2 x 2 blocks holding a lit pixel, and those of
//                         them whose four pixels differ (a picture stretched to twice its
//                         size has none)
//   box CLASS | box MIN   "x0 y0 x1 y1" around the pixels of CLASS, or "none"; MIN alone is
//                         grey+min:MIN, the grey or white pixels of level MIN or more
//   pixel X Y             "r,g,b"
//   pixels                a line "x y r g b" for each pixel, row by row
//   count CLASS...        how many pixels are of each CLASS, on one line
//   count R G B           how many pixels have exactly that colour
//   diff FILE             how many pixels differ from those of FILE; fails on another size
//   size                  "WxH"
//   edge Y N              the brightest component of the N pixels of row Y from its first lit
//                         pixel on: a glyph's edge, whatever its colour
//   save FILE             writes the picture (after -crop) to FILE, in the format its suffix
//                         names
// A CLASS is terms joined by "+"; a pixel is of it when every term holds:
//   R,G,B  exactly that colour      not:R,G,B  any other colour
//   grey   r = g = b                colour     not grey
//   min:N  every channel N or more  sum:N      r + g + b more than N
#include <xcb/xcb.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using PixelClass = std::function<bool(QRgb)>;

int usage() {
  std::fprintf(stderr,
               "usage: picture_probe FILE|x11 [-crop WxH+X+Y] bands X0 X1 [CLASS] | blocks | box "
               "CLASS|MIN | pixel X Y | pixels | count CLASS... | count R G B | diff FILE | size | "
               "edge Y N | save FILE\n");
  return 2;
}

std::optional<QRgb> parseColour(const QString& text) {
  const QStringList parts = text.split(u',');
  if (parts.size() != 3) return std::nullopt;
  int c[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    c[i] = parts[i].toInt(&ok);
    if (!ok || c[i] < 0 || c[i] > 255) return std::nullopt;
  }
  return qRgb(c[0], c[1], c[2]);
}

std::optional<PixelClass> parseTerm(const QString& term) {
  if (term == u"grey") return [](QRgb p) { return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); };
  if (term == u"colour")
    return [](QRgb p) { return qRed(p) != qGreen(p) || qGreen(p) != qBlue(p); };
  bool ok = false;
  if (term.startsWith(u"min:")) {
    const int n = term.mid(4).toInt(&ok);
    if (!ok) return std::nullopt;
    return [n](QRgb p) { return qRed(p) >= n && qGreen(p) >= n && qBlue(p) >= n; };
  }
  if (term.startsWith(u"sum:")) {
    const int n = term.mid(4).toInt(&ok);
    if (!ok) return std::nullopt;
    return [n](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) > n; };
  }
  const bool negated = term.startsWith(u"not:");
  const std::optional<QRgb> colour = parseColour(negated ? term.mid(4) : term);
  if (!colour) return std::nullopt;
  const QRgb c = *colour;
  if (negated) return [c](QRgb p) { return p != c; };
  return [c](QRgb p) { return p == c; };
}

std::optional<PixelClass> parseClass(const char* text) {
  std::vector<PixelClass> terms;
  for (const QString& part : QString::fromUtf8(text).split(u'+')) {
    std::optional<PixelClass> term = parseTerm(part);
    if (!term) {
      std::fprintf(stderr, "picture_probe: no such pixel class: %s\n", text);
      return std::nullopt;
    }
    terms.push_back(std::move(*term));
  }
  return [terms](QRgb p) {
    for (const PixelClass& t : terms) {
      if (!t(p)) return false;
    }
    return true;
  };
}

std::optional<QRect> parseGeometry(const char* text) {
  static const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"));
  const QRegularExpressionMatch m = form.match(QString::fromUtf8(text));
  if (!m.hasMatch()) return std::nullopt;
  return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
               m.captured(2).toInt());
}

// The root window's picture in `area` (the whole screen when empty), as GetImage gives it: the
// screen's contents with every window of the root's depth on it.
QImage grabScreen(QRect area) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c, xcb_disconnect);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "picture_probe: cannot open the display\n");
    return {};
  }
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return {};
  const xcb_screen_t* screen = it.data;
  const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
  area = area.isNull() ? whole : area.intersected(whole);
  if (area.isEmpty()) return QImage(0, 0, QImage::Format_RGB32);

  // Read as 32-bit pixels of 8-bit red, green and blue in the server's byte order: what a
  // 24-bit TrueColor screen (Xvfb's, every desktop's) has. Anything else is refused.
  int bitsPerPixel = 0;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
  }
  const xcb_visualtype_t* visual = nullptr;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen->root_visual) visual = v.data;
    }
  }
  if (bitsPerPixel != 32 || !visual || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
      setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
    std::fprintf(stderr, "picture_probe: the screen is not 24-bit TrueColor in 32-bit pixels\n");
    return {};
  }
  // Inside the screen, so every coordinate fits X's 16 bits.
  const xcb_get_image_cookie_t cookie =
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(area.x()),
                    static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                    static_cast<uint16_t>(area.height()), ~0u);
  const std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> reply(
      xcb_get_image_reply(c, cookie, nullptr), free);
  const int bytes = area.width() * area.height() * 4;
  if (!reply || xcb_get_image_data_length(reply.get()) < bytes) {
    std::fprintf(stderr, "picture_probe: the server gave no picture of the screen\n");
    return {};
  }
  QImage image(area.width(), area.height(), QImage::Format_RGB32);
  // The server leaves the pad byte as it likes; Qt's format wants it opaque.
  const uint8_t* data = xcb_get_image_data(reply.get());
  for (int y = 0; y < area.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::memcpy(line, data + y * area.width() * 4, area.width() * 4);
    for (int x = 0; x < area.width(); ++x) line[x] |= 0xff000000u;
  }
  return image;
}

QImage readFile(const char* path) {
  const QImage image = QImage(QString::fromLocal8Bit(path)).convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) std::fprintf(stderr, "picture_probe: cannot read %s\n", path);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const bool fromScreen = !std::strcmp(argv[1], "x11");
  int arg = 2;
  QRect crop;
  if (!std::strcmp(argv[arg], "-crop")) {
    const std::optional<QRect> geometry =
        arg + 1 < argc ? parseGeometry(argv[arg + 1]) : std::nullopt;
    if (!geometry) return usage();
    crop = *geometry;
    arg += 2;
  }
  if (arg >= argc) return usage();
  QImage image = fromScreen ? grabScreen(crop) : readFile(argv[1]);
  if (image.isNull()) return 1;
  if (!fromScreen && !crop.isNull()) image = image.copy(crop.intersected(image.rect()));

  const char* what = argv[arg];
  const int rest = argc - arg - 1;  // the measure's own arguments
  char** args = argv + arg + 1;
  const auto eachPixel = [&image](auto&& f) {
    for (int y = 0; y < image.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) f(x, y, line[x]);
    }
  };
  if (!std::strcmp(what, "size") && rest == 0) {
    std::printf("%dx%d\n", image.width(), image.height());
  } else if (!std::strcmp(what, "pixel") && rest == 2) {
    const int x = std::atoi(args[0]), y = std::atoi(args[1]);
    if (!image.valid(x, y)) {
      std::fprintf(stderr, "picture_probe: %d,%d is outside the %dx%d picture\n", x, y,
                   image.width(), image.height());
      return 1;
    }
    const QRgb p = image.pixel(x, y);
    std::printf("%d,%d,%d\n", qRed(p), qGreen(p), qBlue(p));
  } else if (!std::strcmp(what, "pixels") && rest == 0) {
    eachPixel([](int x, int y, QRgb p) {
      std::printf("%d %d %d %d %d\n", x, y, qRed(p), qGreen(p), qBlue(p));
    });
  } else if (!std::strcmp(what, "count") && rest >= 1) {
    // Three plain numbers are one colour; anything else is a class each.
    std::vector<std::string> names(args, args + rest);
    const auto number = [](const std::string& a) {
      return !a.empty() && a.find_first_not_of("0123456789") == std::string::npos;
    };
    if (rest == 3 && std::all_of(names.begin(), names.end(), number)) {
      names = {names[0] + ',' + names[1] + ',' + names[2]};
    }
    std::vector<PixelClass> classes;
    for (const std::string& name : names) {
      std::optional<PixelClass> of = parseClass(name.c_str());
      if (!of) return 2;
      classes.push_back(std::move(*of));
    }
    std::vector<long> counts(classes.size());
    eachPixel([&](int, int, QRgb p) {
      for (size_t i = 0; i < classes.size(); ++i) counts[i] += classes[i](p);
    });
    for (size_t i = 0; i < counts.size(); ++i) std::printf(i ? " %ld" : "%ld", counts[i]);
    std::printf("\n");
  } else if (!std::strcmp(what, "bands") && (rest == 2 || rest == 3)) {
    const std::optional<PixelClass> of = parseClass(rest == 3 ? args[2] : "sum:96");
    if (!of) return 2;
    const int x0 = std::max(0, std::atoi(args[0]));
    const int x1 = std::min(image.width() - 1, std::atoi(args[1]));
    int top = -1;
    for (int y = 0; y <= image.height(); ++y) {
      bool any = false;
      for (int x = x0; y < image.height() && x <= x1 && !any; ++x) any = (*of)(image.pixel(x, y));
      if (any && top < 0) top = y;
      if (!any && top >= 0) {
        std::printf("%d %d\n", top, y - 1);
        top = -1;
      }
    }
  } else if (!std::strcmp(what, "blocks") && rest == 0) {
    const PixelClass lit = *parseClass("sum:96");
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
  } else if (!std::strcmp(what, "box") && rest == 1) {
    const bool level = std::strspn(args[0], "0123456789") == std::strlen(args[0]);
    const std::string levelClass = std::string("grey+min:") + args[0];
    const std::optional<PixelClass> of = parseClass(level ? levelClass.c_str() : args[0]);
    if (!of) return 2;
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    eachPixel([&](int x, int y, QRgb p) {
      if (!(*of)(p)) return;
      if (x0 < 0 || x < x0) x0 = x;
      if (y0 < 0) y0 = y;
      if (x > x1) x1 = x;
      y1 = y;
    });
    if (x0 < 0) {
      std::printf("none\n");
    } else {
      std::printf("%d %d %d %d\n", x0, y0, x1, y1);
    }
  } else if (!std::strcmp(what, "edge") && rest == 2) {
    const PixelClass lit = *parseClass("sum:96");
    const int y = std::atoi(args[0]);
    const int n = std::atoi(args[1]);
    if (y < 0 || y >= image.height()) return usage();
    int x = 0;
    while (x < image.width() && !lit(image.pixel(x, y))) ++x;
    for (int i = 0; i < n && x + i < image.width(); ++i) {
      const QRgb p = image.pixel(x + i, y);
      std::printf("%s%d", i ? " " : "", std::max({qRed(p), qGreen(p), qBlue(p)}));
    }
    std::printf("\n");
  } else if (!std::strcmp(what, "diff") && rest == 1) {
    const QImage other = readFile(args[0]);
    if (other.isNull()) return 1;
    if (other.size() != image.size()) {
      std::fprintf(stderr, "picture_probe: %dx%d against %dx%d\n", image.width(), image.height(),
                   other.width(), other.height());
      return 1;
    }
    long n = 0;
    eachPixel([&](int x, int y, QRgb p) { n += p != other.pixel(x, y); });
    std::printf("%ld\n", n);
  } else if (!std::strcmp(what, "save") && rest == 1) {
    if (!image.save(QString::fromLocal8Bit(args[0]))) {
      std::fprintf(stderr, "picture_probe: cannot write %s\n", args[0]);
      return 1;
    }
  } else {
    return usage();
  }
  return 0;
}
