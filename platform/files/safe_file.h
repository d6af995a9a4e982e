// Files written so that a failure never leaves half of them: the one routine that replaces a
// user's file (the sayings file, a rendered picture), and a small owner of a file descriptor.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace tolvani {

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);
  // Closes now and tells whether the close succeeded (false sets errno); a descriptor that a
  // write went through must be closed this way, since a close may report a failed write.
  bool close();

 private:
  int fd_ = -1;
};

// Reads from fd to its end or to at most maxBytes; false on a read error (errno set).
bool readToEnd(int fd, std::string& bytes, std::size_t maxBytes);

// A Japanese reason for an error number, for messages that tell why a file was not written.
QString fileErrorText(int error);

struct ReplaceResult {
  enum class Status {
    Replaced,
    NotRegular,     // a folder, FIFO or device is at the path: left alone
    Changed,        // the check refused the file's present bytes
    Failed,         // not written; the old file is as it was
    RestoreFailed,  // written in place, failed, and the old bytes could not be put back
  };
  Status status = Status::Failed;
  int error = 0;  // the errno of a failure

  bool ok() const { return status == Status::Replaced; }
};

// Replaces the file at path by bytes, or creates it; a symbolic link stays and the file it
// points to is replaced. The file is locked (flock) for the whole
// replacement, so that two writers follow one another. stillAsExpected, when given, sees the
// file's present bytes (empty for a missing file) under the lock and may refuse them. The
// new bytes go to a file beside the old one that is renamed over it; where the folder cannot
// take a new file but the file itself is writable, they are written in place, with the old
// bytes kept to put back. Every write, the flush to the disk and every close are checked: on
// failure the old file stays byte for byte, and a file that did not exist is not left behind.
ReplaceResult replaceFile(const QString& path, std::string_view bytes,
                          const std::function<bool(std::string_view)>& stillAsExpected = {});

}  // namespace tolvani
