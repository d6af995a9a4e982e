#include "sayings_file/user_sayings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/cp932.h"

namespace tolvani {
namespace {

// The longest file worth reading: far more than 200 pairs of any sensible length, and a bound
// so that a huge or endless file cannot take the saver's memory.
constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;

// The CP932 geta mark, drawn for a character that CP932 cannot hold.
constexpr std::string_view kGetaMark = "\x81\xAC";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class ReadStatus { Ok, Missing, NotRegular, NotReadable };

// Reads from fd to its end; false on a read error.
bool readAll(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, std::size_t(n));
    if (qint64(bytes.size()) >= kMaxFileBytes) return true;
  }
}

// Reads a regular file whole. Anything else (a directory, a FIFO, a device) is refused
// without blocking, since opening a FIFO for reading would wait for a writer. A read error
// part-way counts as unreadable: half a file must not pass for the whole.
ReadStatus readRegularFile(const QString& path, std::string& bytes) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::Missing;
    struct stat st {};
    const bool odd = ::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode);
    return odd ? ReadStatus::NotRegular : ReadStatus::NotReadable;
  }
  struct stat st {};
  ReadStatus status = ReadStatus::NotReadable;
  if (::fstat(fd, &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      status = ReadStatus::NotRegular;
    } else if (readAll(fd, bytes)) {
      status = ReadStatus::Ok;
    }
  }
  ::close(fd);
  return status;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s, bool& highByte) {
  highByte = false;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    highByte = true;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
    }
    i += len;
  }
  return true;
}

// One line of a UTF-8 file in CP932, remembering the original when CP932 loses something.
std::string lineToCp932(const std::string& utf8, SayingsFileFormat* format) {
  const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  std::string cp932 = unicodeToCp932(text, kGetaMark);
  if (format && cp932ToUnicode(cp932).toUtf8().toStdString() != utf8) {
    if (format->ambiguous.count(cp932) == 0) {
      const auto [it, added] = format->originals.emplace(cp932, utf8);
      if (!added && it->second != utf8) {
        format->originals.erase(it);
        format->ambiguous.insert(cp932);
      }
    }
  }
  return cp932;
}

std::string lineToUtf8(const std::string& cp932, const SayingsFileFormat& format) {
  const auto original = format.originals.find(cp932);
  if (original != format.originals.end()) return original->second;
  return cp932ToUnicode(cp932).toUtf8().toStdString();
}

QString saveFailed(const QString& path, const QString& reason) {
  return QStringLiteral(u"ファイル「%1」に保存できませんでした。元のファイルはそのままです。\n(%2)")
      .arg(path, reason);
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool writeAllAt(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

// Replaces the file's bytes in place, for a folder where no new file can be made. The old
// bytes are read first and put back if any step fails. Room for the new bytes is taken
// before anything is overwritten, so a full disk usually fails before the file changes.
bool writeInPlace(const QString& path, std::string_view bytes, QString* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = saveFailed(path, errnoText(errno));
    return false;
  }
  std::string old;
  struct stat st {};
  int failure = 0;
  if (::fstat(fd, &st) != 0 || !readAll(fd, old)) {
    failure = errno;
  } else if (!S_ISREG(st.st_mode) || qint64(old.size()) >= kMaxFileBytes) {
    failure = EINVAL;  // nothing to put back whole
  } else {
    if (bytes.size() > old.size()) {
      // Only a lack of room counts; a file system without the call just goes on.
      const int rc = ::posix_fallocate(fd, 0, off_t(bytes.size()));
      if (rc == ENOSPC || rc == EFBIG || rc == EDQUOT) failure = rc;
    }
    if (failure == 0 &&
        (!writeAllAt(fd, bytes) || ::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)) {
      failure = errno;
    }
    if (failure != 0) {
      const bool restored =
          writeAllAt(fd, old) && ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0;
      if (!restored && error) {
        *error = QStringLiteral(u"ファイル「%1」に保存できず、元の内容も戻せませんでした。\n(%2)")
                     .arg(path, errnoText(failure));
        ::close(fd);
        return false;
      }
    }
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    if (error) *error = saveFailed(path, errnoText(failure));
    return false;
  }
  return true;
}

}  // namespace

void UserSayingList::clear() {
  for (auto& s : texts) s.clear();
  for (auto& s : persons) s.clear();
}

int readUserSayings(std::string_view bytes, UserSayingList& list) {
  bool inPerson = false;
  int count = 0;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    char b = bytes[i];
    if (b == '\x1A') break;
    if (b == '\r' && i + 1 < n && bytes[i + 1] == '\n') continue;
    if (b == '\n') {
      if (!inPerson) {
        inPerson = true;
      } else {
        inPerson = false;
        if (++count == kMaxUserSayings) break;
      }
      continue;
    }
    (inPerson ? list.persons : list.texts)[std::size_t(count)].push_back(b);
  }
  return count;
}

std::string writeUserSayings(const UserSayingList& list) {
  std::string out;
  for (int i = 0; i < kMaxUserSayings; ++i) {
    const std::string& text = list.texts[std::size_t(i)];
    const std::string& person = list.persons[std::size_t(i)];
    if (text.empty() && person.empty()) continue;
    out += text;
    out += "\r\n";
    out += person;
    out += "\r\n";
  }
  return out;
}

bool isUtf8SayingsFile(std::string_view bytes) {
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) return true;
  bool highByte = false;
  return isValidUtf8(bytes.substr(0, bytes.find('\x1A')), highByte) && highByte;
}

int readSayingsFile(std::string_view bytes, UserSayingList& list, SayingsFileFormat* format) {
  if (format) *format = SayingsFileFormat{};
  if (!isUtf8SayingsFile(bytes)) return readUserSayings(bytes, list);
  const bool bom = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (bom) bytes.remove_prefix(kByteOrderMark.size());
  if (format) {
    format->utf8 = true;
    format->byteOrderMark = bom;
    // The first line end tells which the file uses; a file without any gets LF, what text
    // editors on Linux write.
    const std::size_t lf = bytes.substr(0, bytes.find('\x1A')).find('\n');
    format->bareLineFeeds = lf == std::string_view::npos || lf == 0 || bytes[lf - 1] != '\r';
  }
  // Line ends, CR and 0x1A never occur inside a UTF-8 sequence: the lines are cut first.
  const int count = readUserSayings(bytes, list);
  for (auto* strings : {&list.texts, &list.persons}) {
    for (std::string& s : *strings) {
      if (!s.empty()) s = lineToCp932(s, format);
    }
  }
  return count;
}

std::string writeSayingsFile(const UserSayingList& list, const SayingsFileFormat& format) {
  if (!format.utf8) return writeUserSayings(list);
  std::string out(format.byteOrderMark ? kByteOrderMark : std::string_view());
  const auto line = [&](const std::string& cp932) {
    out += lineToUtf8(cp932, format);
    // A line that ends in a lone CR keeps it only before CR LF, as in the CP932 writer.
    out += format.bareLineFeeds && (cp932.empty() || cp932.back() != '\r') ? "\n" : "\r\n";
  };
  for (int i = 0; i < kMaxUserSayings; ++i) {
    const std::string& text = list.texts[std::size_t(i)];
    const std::string& person = list.persons[std::size_t(i)];
    if (text.empty() && person.empty()) continue;
    line(text);
    line(person);
  }
  return out;
}

bool loadSaverSayings(const QString& path, UserSayingList& list, int& count) {
  count = 0;
  std::string bytes;
  if (readRegularFile(path, bytes) != ReadStatus::Ok) return false;
  count = readSayingsFile(bytes, list);
  return true;
}

int loadEditorSayings(const QString& path, UserSayingList& list, LoadedSayingsFile& loaded) {
  list.clear();
  loaded = LoadedSayingsFile{};
  std::string bytes;
  switch (readRegularFile(path, bytes)) {
    case ReadStatus::Ok:
      return readSayingsFile(bytes, list, &loaded.format);
    case ReadStatus::Missing: {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        loaded.error = QStringLiteral(u"ファイル「%1」を作成できません。").arg(path);
      }
      return 0;
    }
    case ReadStatus::NotRegular:
      loaded.error =
          QFileInfo(path).isDir()
              ? QStringLiteral(u"「%1」はフォルダです。ファイルを選んでください。").arg(path)
              : QStringLiteral(u"ファイル「%1」を読み込めません。").arg(path);
      return 0;
    case ReadStatus::NotReadable:
      loaded.unreadable = true;
      loaded.error = QStringLiteral(u"ファイル「%1」を読み込めません。").arg(path);
      return 0;
  }
  return 0;
}

int loadEditorSayings(const QString& path, UserSayingList& list, QString* error) {
  LoadedSayingsFile loaded;
  const int count = loadEditorSayings(path, list, loaded);
  if (error) *error = loaded.error;
  return count;
}

bool saveEditorSayings(const QString& path, const UserSayingList& list, QString* error,
                       const SayingsFileFormat* format) {
  if (error) error->clear();
  if (QFileInfo(path).isDir()) {
    if (error) *error = QStringLiteral(u"「%1」はフォルダです。保存できません。").arg(path);
    return false;
  }
  // The new file replaces the old one by renaming, which would put a regular file in place
  // of a FIFO or a device (as root even /dev/null): such a path is never written.
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) {
      *error = QStringLiteral(u"「%1」は通常のファイルではありません。保存できません。").arg(path);
    }
    return false;
  }
  const std::string bytes = format ? writeSayingsFile(list, *format) : writeUserSayings(list);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    // No new file can be made beside it (a folder the user may not write): the file itself
    // may still be writable.
    if (QFileInfo(path).isFile()) return writeInPlace(path, bytes, error);
    if (error) *error = saveFailed(path, file.errorString());
    return false;
  }
  // Small writes are buffered and their failure shows only at the flush, which commit()
  // does not report: every step is checked before the rename.
  const bool written = file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
                       file.flush() && file.error() == QFileDevice::NoError;
  if (!written || !file.commit()) {
    if (error) *error = saveFailed(path, file.errorString());
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace tolvani
