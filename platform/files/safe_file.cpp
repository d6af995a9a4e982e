#include "platform/files/safe_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace tolvani {
namespace {

// The most of an old file kept to put back after a failed write in place.
constexpr std::size_t kMaxKeptBytes = std::size_t(256) << 20;

// How often the lock is taken again when the file was replaced while we waited for it.
constexpr int kLockAttempts = 100;

constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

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

// A flush that the file system cannot do (EINVAL) is no failure of the write.
bool flushToDisk(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

ReplaceResult result(ReplaceResult::Status status, int error = 0) { return {status, error}; }

// The file at path opened and locked, once the path still names what was locked.
struct LockedFile {
  UniqueFd fd;
  struct stat st {};
  bool created = false;  // it did not exist: made empty to have something to lock
  bool readable = true;
};

ReplaceResult lockFile(const QByteArray& native, LockedFile& locked) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
      return result(ReplaceResult::Status::NotRegular);
    }
    locked = LockedFile{};
    locked.fd.reset(::open(native.constData(), O_RDONLY | kOpenFlags));
    if (!locked.fd && errno == EACCES) {
      // A file that may be written but not read is still locked and replaced.
      locked.readable = false;
      locked.fd.reset(::open(native.constData(), O_WRONLY | kOpenFlags));
    }
    if (!locked.fd) {
      if (errno != ENOENT) return result(ReplaceResult::Status::Failed, errno);
      locked.fd.reset(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666));
      if (!locked.fd) {
        if (errno == EEXIST) continue;  // another writer made it first
        return result(ReplaceResult::Status::Failed, errno);
      }
      locked.created = true;
      locked.readable = false;
    }
    if (::fstat(locked.fd.get(), &locked.st) != 0) {
      return result(ReplaceResult::Status::Failed, errno);
    }
    if (!S_ISREG(locked.st.st_mode)) return result(ReplaceResult::Status::NotRegular);
    while (::flock(locked.fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return result(ReplaceResult::Status::Failed, errno);
    }
    // Another writer may have renamed a new file over the one we waited for.
    if (::stat(native.constData(), &st) == 0 && sameFile(st, locked.st)) {
      return result(ReplaceResult::Status::Replaced);
    }
  }
  return result(ReplaceResult::Status::Failed, EBUSY);
}

// Writes the new bytes into the locked file itself, for a folder where no new file can be
// made. The old bytes are read first and put back if any step fails. Room for the new bytes
// is taken before anything is overwritten, so a full disk usually fails before the file
// changes.
ReplaceResult writeInPlace(const QByteArray& native, const LockedFile& locked,
                           std::string_view bytes, int folderError) {
  UniqueFd fd(::open(native.constData(), O_RDWR | kOpenFlags));
  if (!fd) return result(ReplaceResult::Status::Failed, errno == EACCES ? folderError : errno);
  struct stat st {};
  std::string old;
  if (::fstat(fd.get(), &st) != 0 || !readToEnd(fd.get(), old, kMaxKeptBytes + 1)) {
    return result(ReplaceResult::Status::Failed, errno);
  }
  if (!sameFile(st, locked.st)) return result(ReplaceResult::Status::Failed, EBUSY);
  if (old.size() > kMaxKeptBytes) return result(ReplaceResult::Status::Failed, EFBIG);
  int failure = 0;
  if (bytes.size() > old.size()) {
    // Only a lack of room counts; a file system without the call just goes on.
    const int rc = ::posix_fallocate(fd.get(), 0, off_t(bytes.size()));
    if (rc == ENOSPC || rc == EFBIG || rc == EDQUOT) failure = rc;
  }
  if (failure == 0 && (!writeAllAt(fd.get(), bytes) ||
                       ::ftruncate(fd.get(), off_t(bytes.size())) != 0 || !flushToDisk(fd.get()))) {
    failure = errno;
  }
  if (failure != 0) {
    const bool restored = writeAllAt(fd.get(), old) &&
                          ::ftruncate(fd.get(), off_t(old.size())) == 0 && flushToDisk(fd.get());
    return result(restored ? ReplaceResult::Status::Failed : ReplaceResult::Status::RestoreFailed,
                  failure);
  }
  if (!fd.close()) return result(ReplaceResult::Status::Failed, errno);
  return result(ReplaceResult::Status::Replaced);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  const int fd = release();
  return fd < 0 || ::close(fd) == 0;
}

bool readToEnd(int fd, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  char buffer[65536];
  while (bytes.size() < maxBytes) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, std::size_t(n));
  }
  return true;
}

QString fileErrorText(int error) {
  switch (error) {
    case ENOSPC:
      return QStringLiteral(u"ディスクの空きが足りません");
    case EDQUOT:
      return QStringLiteral(u"ディスクの使用量の上限を超えます");
    case EFBIG:
      return QStringLiteral(u"ファイルが大きすぎます");
    case EACCES:
    case EPERM:
      return QStringLiteral(u"書き込む権限がありません");
    case EROFS:
      return QStringLiteral(u"読み取り専用のファイルシステムです");
    case EIO:
      return QStringLiteral(u"入出力エラーが起きました");
    case ENOENT:
      return QStringLiteral(u"フォルダがありません");
    case ENOTDIR:
      return QStringLiteral(u"パスの途中にフォルダでないものがあります");
    case ENAMETOOLONG:
      return QStringLiteral(u"パスが長すぎます");
    case EBUSY:
      return QStringLiteral(u"ほかのプログラムがファイルを書き換え続けています");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

ReplaceResult replaceFile(const QString& link, std::string_view bytes,
                          const std::function<bool(std::string_view)>& stillAsExpected) {
  // A symbolic link stays: the file it points to is replaced.
  const QFileInfo linked(link);
  const QString canonical = linked.isSymLink() ? linked.canonicalFilePath() : QString();
  const QString path = canonical.isEmpty() ? link : canonical;
  const QByteArray native = QFile::encodeName(path);
  LockedFile locked;
  ReplaceResult r = lockFile(native, locked);
  if (!r.ok()) return r;
  // What we made to lock must not stay when nothing could be written into it.
  const auto failed = [&](ReplaceResult failure) {
    if (locked.created) ::unlink(native.constData());
    return failure;
  };

  if (stillAsExpected) {
    std::string present;
    if (locked.readable && !readToEnd(locked.fd.get(), present, kMaxKeptBytes + 1)) {
      return failed(result(ReplaceResult::Status::Failed, errno));
    }
    if ((locked.readable || locked.created) && !stillAsExpected(present)) {
      return failed(result(ReplaceResult::Status::Changed));
    }
  }

  const QFileInfo info(path);
  QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                      QStringLiteral(".XXXXXX"));
  UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out) return failed(writeInPlace(native, locked, bytes, errno));

  int failure = 0;
  // The new file takes the old one's permissions (a new one those of the file just made).
  if (::fchmod(out.get(), locked.st.st_mode & 07777) != 0 || !writeAllAt(out.get(), bytes) ||
      !flushToDisk(out.get())) {
    failure = errno;
  }
  if (!out.close() && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temp.constData(), native.constData()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temp.constData());
    return failed(result(ReplaceResult::Status::Failed, failure));
  }
  // The rename itself reaches the disk with the folder.
  UniqueFd folder(::open(QFile::encodeName(info.absolutePath()).constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return result(ReplaceResult::Status::Replaced);
}

}  // namespace tolvani
