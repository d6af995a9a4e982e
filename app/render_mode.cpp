#include "app/render_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/image_surface.h"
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

// Writes the picture's bytes to a regular file. A FIFO or a device is refused before it is
// opened for writing (and the open does not block, should one appear in between), since a
// picture is a file: writing it to a pipe that nobody reads would wait forever. Returns an
// empty string or the reason it failed.
QString writePicture(const QString& path, const QByteArray& bytes) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  const auto notAFile = [] { return QStringLiteral("通常のファイルではありません"); };
  if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) return notAFile();
  const int fd =
      ::open(native.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return notAFile();
  }
  int failure = ::ftruncate(fd, 0) == 0 ? 0 : errno;
  for (qsizetype done = 0; failure == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failure = n < 0 ? errno : EIO;
    else
      done += n;
  }
  if (failure == 0 && ::fsync(fd) != 0 && errno != EINVAL) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) return QString();
  // Half a picture is no picture.
  ::unlink(native.constData());
  return QString::fromLocal8Bit(std::strerror(failure));
}

}  // namespace

std::optional<RenderOptions> parseRenderOptions(const QStringList& args, QString* error) {
  RenderOptions o;
  if (args.size() < 2 || args[0] != QLatin1String("--render") || args[1].startsWith("--")) {
    *error = QStringLiteral("--render には出力する PNG ファイルを指定してください。");
    return std::nullopt;
  }
  o.file = args[1];
  for (int i = 2; i < args.size(); i += 2) {
    const QString& name = args[i];
    if (i + 1 >= args.size()) {
      *error = QStringLiteral("%1 に値がありません。").arg(name);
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
      *error = QStringLiteral("不明なオプションです: %1").arg(name);
      return std::nullopt;
    }
    if (!ok) {
      *error = QStringLiteral("%1 の値が正しくありません: %2").arg(name, value);
      return std::nullopt;
    }
  }
  return o;
}

int runRenderMode(const RenderOptions& o) {
  // Fonts need a GUI application; the offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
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
    std::fprintf(stderr, "tolvani: %s を書き込めません: %s\n", qPrintable(o.file),
                 qPrintable(failure));
    return 1;
  }
  std::printf("tolvani: %d tick の画面を %s に書きました。\n", o.ticks, qPrintable(o.file));
  // The report is part of the result: a failed write of it fails the run too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tolvani: 標準出力に書き込めません。\n");
    return 1;
  }
  return 0;
}

}  // namespace tolvani
