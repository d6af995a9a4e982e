// Writes icon 131 as the PNG files of an icon theme: make_icons FOLDER SIZE...
// writes FOLDER/SIZExSIZE/apps/tolvani.png for each size. Whole multiples of the drawn 32
// pixels keep its pixels sharp; other sizes are smoothed.
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "res/app_icon.xpm"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  const QImage icon(kAppIconXpm);
  if (icon.isNull()) {
    std::fprintf(stderr, "make_icons: icon 131 did not load\n");
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "make_icons: bad size %s\n", argv[i]);
      return 2;
    }
    const bool sharp = size % icon.width() == 0;
    const QImage scaled = icon.convertToFormat(QImage::Format_ARGB32)
                              .scaled(size, size, Qt::IgnoreAspectRatio,
                                      sharp ? Qt::FastTransformation : Qt::SmoothTransformation);
    const QString folder =
        QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    if (!QDir().mkpath(folder) || !scaled.save(folder + QStringLiteral("/tolvani.png"), "PNG")) {
      std::fprintf(stderr, "make_icons: cannot write %s/tolvani.png\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
