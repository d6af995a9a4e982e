#include "sayings_file/user_sayings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace tolvani {
namespace {

// The longest file worth reading: far more than 200 pairs of any sensible length, and a bound
// so that a huge or endless file cannot take the saver's memory.
constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;

enum class ReadStatus { Ok, Missing, NotReadable };

// Reads a regular file whole. Anything else (a directory, a FIFO, a device) is refused
// without blocking, since opening a FIFO for reading would wait for a writer.
ReadStatus readRegularFile(const QString& path, std::string& bytes) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::NotReadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadStatus::NotReadable;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, std::size_t(n));
    if (qint64(bytes.size()) >= kMaxFileBytes) break;
  }
  ::close(fd);
  return ReadStatus::Ok;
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

bool loadSaverSayings(const QString& path, UserSayingList& list, int& count) {
  count = 0;
  std::string bytes;
  if (readRegularFile(path, bytes) != ReadStatus::Ok) return false;
  count = readUserSayings(bytes, list);
  return true;
}

int loadEditorSayings(const QString& path, UserSayingList& list, QString* error) {
  list.clear();
  if (error) error->clear();
  std::string bytes;
  switch (readRegularFile(path, bytes)) {
    case ReadStatus::Ok:
      return readUserSayings(bytes, list);
    case ReadStatus::Missing: {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error) *error = QStringLiteral(u"ファイル「%1」を作成できません。").arg(path);
      }
      return 0;
    }
    case ReadStatus::NotReadable:
      if (error) {
        *error = QFileInfo(path).isDir()
                     ? QStringLiteral(u"「%1」はフォルダです。ファイルを選んでください。").arg(path)
                     : QStringLiteral(u"ファイル「%1」を読み込めません。").arg(path);
      }
      return 0;
  }
  return 0;
}

bool saveEditorSayings(const QString& path, const UserSayingList& list, QString* error) {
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
  QSaveFile file(path);
  const std::string bytes = writeUserSayings(list);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
    if (error) {
      *error = QStringLiteral(
                   u"ファイル「%1」に保存できませんでした。元のファイルはそのままです。\n(%2)")
                   .arg(path, file.errorString());
    }
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace tolvani
