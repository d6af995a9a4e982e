#include "app/render_mode.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <ctime>

#include "platform/files/safe_file.h"
#include "platform/image_surface.h"
#include "platform/text/message_text.h"
#include "saver/image_tick.h"
#include "saver/saver_show.h"

namespace tolvani {
namespace {

bool parsePositive(const QString& text, int max, int& out) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok || n < 1 || n > max) return false;
  out = n;
  return true;
}

// Writes the picture's bytes to a regular file, through the routine that replaces a file
// whole or not at all. A FIFO or a device is refused without being opened for writing, since
// a picture is a file: writing it to a pipe that nobody reads would wait forever. Returns an
// empty string or the reason it failed.
QString writePicture(const QString& path, const QByteArray& bytes) {
  const ReplaceResult r = replaceFile(path, std::string_view(bytes.constData(), bytes.size()));
  if (r.ok()) return QString();
  if (r.status == ReplaceResult::Status::NotRegular) {
    return localizedText("通常のファイルではありません", "not a regular file");
  }
  return fileErrorText(r.error);
}

}  // namespace

std::optional<RenderOptions> parseRenderOptions(const QStringList& args, QString* error) {
  RenderOptions o;
  if (args.size() < 2 || args[0] != QLatin1String("--render") || args[1].startsWith("--")) {
    *error = localizedText("--render には出力する PNG ファイルを指定してください。",
                           "--render needs the PNG file to write.");
    return std::nullopt;
  }
  o.file = args[1];
  for (int i = 2; i < args.size(); i += 2) {
    const QString& name = args[i];
    if (i + 1 >= args.size()) {
      *error = localizedText("%1 に値がありません。", "%1 needs a value.").arg(name);
      return std::nullopt;
    }
    const QString& value = args[i + 1];
    bool ok = false;
    if (name == QLatin1String("--ticks")) {
      ok = parsePositive(value, 100'000'000, o.ticks);
    } else if (name == QLatin1String("--dpi")) {
      ok = parsePositive(value, 2400, o.dpi);
    } else if (name == QLatin1String("--size")) {
      const QStringList wh = value.split(QLatin1Char('x'));
      ok = wh.size() == 2 && parsePositive(wh[0], 16384, o.width) &&
           parsePositive(wh[1], 16384, o.height);
    } else if (name == QLatin1String("--seed")) {
      const qulonglong seed = value.toULongLong(&ok);
      ok = ok && seed <= 0xFFFFFFFFull;
      if (ok) o.seed = std::uint32_t(seed);
    } else {
      *error = localizedText("不明なオプションです: %1", "unknown option: %1").arg(name);
      return std::nullopt;
    }
    if (!ok) {
      *error =
          localizedText("%1 の値が正しくありません: %2", "bad value of %1: %2").arg(name, value);
      return std::nullopt;
    }
  }
  return o;
}

int runRenderMode(const RenderOptions& o) {
  // Fonts need a GUI application; the offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // On a screen of this dpi Qt scales by dpi / 96, and while it scales it draws glyphs without
  // hinting: the same scale here draws the glyphs the window draws.
  qputenv("QT_SCALE_FACTOR", QByteArray::number(o.dpi / 96.0));
  int argc = 1;
  char name[] = "tolvani";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  SettingsStore store;
  CrtRandom random(o.seed ? *o.seed : std::uint32_t(std::time(nullptr)));
  SaverShow show(readSaverSettings(store), builtInSayings(), random);
  QImage image(o.width, o.height, QImage::Format_RGB32);
  show.setClientSize(o.width, o.height);
  {
    ImageSurface surface(image, o.dpi);
    eraseBackground(surface, o.width, o.height);
    show.setDisplayFont(
        createDisplayFont(readDisplayFontSettings(store), surface.currentFont(), o.dpi));
  }
  show.loadUserSayings();

  // Nothing is presented: the picture is written once, after the last tick.
  ShapeCache shapes;
  for (int tick = 0; tick < o.ticks; ++tick) tickOnImage(show, image, o.dpi, nullptr, &shapes);

  // Encoded in memory first, so that every write to the file is one this code checks.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  QString failure = writer.write(image) ? writePicture(o.file, png) : writer.errorString();
  if (!failure.isEmpty()) {
    std::fprintf(stderr,
                 localized("tolvani: %s を書き込めません: %s\n", "tolvani: cannot write %s: %s\n"),
                 qPrintable(o.file), qPrintable(failure));
    return 1;
  }
  std::printf(localized("tolvani: %d tick の画面を %s に書きました。\n",
                        "tolvani: wrote the screen after %d ticks to %s.\n"),
              o.ticks, qPrintable(o.file));
  // The report is part of the result: a failed write of it fails the run too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs(localized("tolvani: 標準出力に書き込めません。\n",
                         "tolvani: cannot write to standard output.\n"),
               stderr);
    return 1;
  }
  return 0;
}

}  // namespace tolvani
