#include "sayings_file/user_sayings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/files/safe_file.h"
#include "platform/text/cp932.h"

namespace tolvani {
namespace {

// The longest file worth reading: far more than 200 pairs of any sensible length, and a bound
// so that a huge or endless file cannot take the saver's memory.
constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

// The CP932 geta mark, drawn for a character that CP932 cannot hold.
constexpr std::string_view kGetaMark = "\x81\xAC";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class ReadStatus { Ok, Missing, NotRegular, NotReadable };

// Reads a regular file whole. Anything else (a directory, a FIFO, a device) is refused
// without blocking, since opening a FIFO for reading would wait for a writer. A read error
// part-way counts as unreadable: half a file must not pass for the whole.
ReadStatus readRegularFile(const QString& path, std::string& bytes) {
  const QByteArray native = QFile::encodeName(path);
  const UniqueFd fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return ReadStatus::Missing;
    struct stat st {};
    const bool odd = ::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode);
    return odd ? ReadStatus::NotRegular : ReadStatus::NotReadable;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ReadStatus::NotReadable;
  if (!S_ISREG(st.st_mode)) return ReadStatus::NotRegular;
  return readToEnd(fd.get(), bytes, kMaxFileBytes) ? ReadStatus::Ok : ReadStatus::NotReadable;
}

SayingsFingerprint fingerprintOf(std::string_view bytes) {
  return {bytes.size(), std::hash<std::string_view>{}(bytes)};
}

// The line end of a file: the one its first line ends with; a file without any gets the
// given one.
bool usesBareLineFeeds(std::string_view bytes, bool withoutLineEnds) {
  const std::size_t lf = bytes.substr(0, bytes.find('\x1A')).find('\n');
  if (lf == std::string_view::npos) return withoutLineEnds;
  return lf == 0 || bytes[lf - 1] != '\r';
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

QString saveFailed(const QString& path, int error) {
  return QStringLiteral(u"ファイル「%1」に保存できませんでした。元のファイルはそのままです。\n(%2)")
      .arg(path, fileErrorText(error));
}

}  // namespace

void UserSayingList::clear() {
  for (auto& s : texts) s.clear();
  for (auto& s : persons) s.clear();
}

int readUserSayings(std::string_view bytes, UserSayingList& list, std::size_t* stoppedAt) {
  bool inPerson = false;
  int count = 0;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i < n; ++i) {
    char b = bytes[i];
    if (b == '\x1A') break;
    if (b == '\r' && i + 1 < n && bytes[i + 1] == '\n') continue;
    if (b == '\n') {
      if (!inPerson) {
        inPerson = true;
      } else {
        inPerson = false;
        if (++count == kMaxUserSayings) {
          ++i;
          break;
        }
      }
      continue;
    }
    (inPerson ? list.persons : list.texts)[std::size_t(count)].push_back(b);
  }
  if (stoppedAt) *stoppedAt = i;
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

int readSayingsFile(std::string_view bytes, UserSayingList& list, SayingsFileFormat* format,
                    std::string* unread) {
  if (format) *format = SayingsFileFormat{};
  std::size_t stoppedAt = 0;
  const auto keepUnread = [&](std::string_view read) {
    if (unread) unread->assign(read.substr(stoppedAt));
  };
  if (!isUtf8SayingsFile(bytes)) {
    if (format) format->bareLineFeeds = usesBareLineFeeds(bytes, false);
    const int count = readUserSayings(bytes, list, &stoppedAt);
    keepUnread(bytes);
    return count;
  }
  const bool bom = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (bom) bytes.remove_prefix(kByteOrderMark.size());
  if (format) {
    format->utf8 = true;
    format->byteOrderMark = bom;
    // A file without any line end gets LF, what text editors on Linux write.
    format->bareLineFeeds = usesBareLineFeeds(bytes, true);
  }
  // Line ends, CR and 0x1A never occur inside a UTF-8 sequence: the lines are cut first.
  const int count = readUserSayings(bytes, list, &stoppedAt);
  keepUnread(bytes);
  for (auto* strings : {&list.texts, &list.persons}) {
    for (std::string& s : *strings) {
      if (!s.empty()) s = lineToCp932(s, format);
    }
  }
  return count;
}

std::string writeSayingsFile(const UserSayingList& list, const SayingsFileFormat& format) {
  if (!format.utf8 && !format.bareLineFeeds) return writeUserSayings(list);
  std::string out(format.byteOrderMark ? kByteOrderMark : std::string_view());
  const auto line = [&](const std::string& cp932) {
    out += format.utf8 ? lineToUtf8(cp932, format) : cp932;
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

SayingsFileFormat newSayingsFileFormat() {
  SayingsFileFormat format;
  format.utf8 = true;
  format.bareLineFeeds = true;
  return format;
}

int loadEditorSayings(const QString& path, UserSayingList& list, LoadedSayingsFile& loaded) {
  list.clear();
  loaded = LoadedSayingsFile{};
  loaded.format = newSayingsFileFormat();
  loaded.loadedAs = fingerprintOf({});
  std::string bytes;
  switch (readRegularFile(path, bytes)) {
    case ReadStatus::Ok: {
      loaded.loadedAs = fingerprintOf(bytes);
      // An empty file holds no encoding of its own: it is written as a new one.
      if (bytes.empty()) return 0;
      const int count = readSayingsFile(bytes, list, &loaded.format, &loaded.unread);
      // Plain ASCII reads the same in both encodings; what is added to it goes in UTF-8.
      if (!loaded.format.utf8 && std::none_of(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
          })) {
        loaded.format.utf8 = true;
      }
      return count;
    }
    case ReadStatus::Missing: {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        loaded.error = QStringLiteral(u"ファイル「%1」を作成できません。").arg(path);
      }
      return 0;
    }
    case ReadStatus::NotRegular:
      loaded.format = SayingsFileFormat{};
      loaded.error =
          QFileInfo(path).isDir()
              ? QStringLiteral(u"「%1」はフォルダです。ファイルを選んでください。").arg(path)
              : QStringLiteral(u"ファイル「%1」を読み込めません。").arg(path);
      return 0;
    case ReadStatus::NotReadable:
      loaded.format = SayingsFileFormat{};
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

std::optional<SayingsFingerprint> sayingsFileFingerprint(const QString& path) {
  std::string bytes;
  switch (readRegularFile(path, bytes)) {
    case ReadStatus::Ok:
      return fingerprintOf(bytes);
    case ReadStatus::Missing:
      return fingerprintOf({});
    default:
      return std::nullopt;
  }
}

bool saveEditorSayings(const QString& path, const UserSayingList& list, QString* error,
                       const LoadedSayingsFile* from, bool onlyIfUnchanged) {
  if (error) error->clear();
  if (QFileInfo(path).isDir()) {
    if (error) *error = QStringLiteral(u"「%1」はフォルダです。保存できません。").arg(path);
    return false;
  }
  std::string bytes = from ? writeSayingsFile(list, from->format) : writeUserSayings(list);
  // What the list could not hold goes back behind it as it was.
  if (from) bytes += from->unread;
  std::function<bool(std::string_view)> unchanged;
  if (from && onlyIfUnchanged) {
    unchanged = [from](std::string_view present) {
      return fingerprintOf(present) == from->loadedAs;
    };
  }
  const ReplaceResult r = replaceFile(path, bytes, unchanged);
  if (r.ok()) return true;
  if (!error) return false;
  switch (r.status) {
    case ReplaceResult::Status::NotRegular:
      // The new file would replace the old one by renaming, which would put a regular file in
      // place of a FIFO or a device (as root even /dev/null): such a path is never written.
      *error = QStringLiteral(u"「%1」は通常のファイルではありません。保存できません。").arg(path);
      break;
    case ReplaceResult::Status::Changed:
      *error = QStringLiteral(
                   u"ファイル「%1」は開いた後でほかのプログラムに変更されたため、"
                   u"保存しませんでした。元のファイルはそのままです。")
                   .arg(path);
      break;
    case ReplaceResult::Status::RestoreFailed:
      *error = QStringLiteral(u"ファイル「%1」に保存できず、元の内容も戻せませんでした。\n(%2)")
                   .arg(path, fileErrorText(r.error));
      break;
    default:
      *error = saveFailed(path, r.error);
      break;
  }
  return false;
}

}  // namespace tolvani
