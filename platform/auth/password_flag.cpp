#include "platform/auth/password_flag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tolvani {
namespace {

// Larger than any flag file; one that is larger is not read, and locks.
constexpr std::size_t kMaxFileSize = 1 << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (isBlank(s.front()) || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A plain text that is empty or the number 0 says "no password"; any other says "in use".
bool textSetsFlag(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return false;
  std::string_view digits = text;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return true;
  for (const char c : digits) {
    if (c < '0' || c > '9') return true;
    if (c != '0') return true;
  }
  return false;
}

// One value as QSettings writes it. Whatever is not a plain text (a list, a rectangle, a
// variant, an escape) sets the flag: a lock must not open because its flag was written oddly.
bool valueSetsFlag(std::string_view raw) {
  raw = trimmed(raw);
  if (startsWith(raw, "@")) {
    for (const std::string_view wrapper : {"@ByteArray(", "@String("}) {
      if (startsWith(raw, wrapper) && raw.back() == ')') {
        return textSetsFlag(raw.substr(wrapper.size(), raw.size() - wrapper.size() - 1));
      }
    }
    return true;
  }
  std::string text;
  bool quoted = false;
  for (const char c : raw) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' || (c == ',' && !quoted)) {
      return true;
    } else {
      text += c;
    }
  }
  return textSetsFlag(text);
}

}  // namespace

std::string systemPasswordFlagPath() {
  std::string dir = "/etc/xdg";
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs && *dirs) {
    const std::string_view all(dirs);
    const std::string_view first = all.substr(0, all.find(':'));
    if (!first.empty()) dir = first;
  }
  return dir + "/Tolvani_Saver/ScreenSaver.conf";
}

bool passwordFlagSetInText(std::string_view text) {
  std::string_view section;
  bool set = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      section =
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const bool flagKey =
        (section == "desktop" && key == "ScreenSaveUsePassword") ||
        ((section.empty() || section == "General") &&
         (key == "desktop/ScreenSaveUsePassword" || key == "desktop\\ScreenSaveUsePassword"));
    // Any line that sets it counts, even one that a later line would override.
    if (flagKey) set = valueSetsFlag(line.substr(equals + 1)) || set;
  }
  return set;
}

bool passwordFlagSetIn(const std::string& path) {
  // Non-blocking: a FIFO in the file's place must not stop the lock before it locks.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno != ENOENT && errno != ENOTDIR;
  struct stat info {};
  bool set = true;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      std::size_t(info.st_size) <= kMaxFileSize) {
    std::string text;
    char chunk[4096];
    bool complete = false;
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        complete = true;
        break;
      }
      text.append(chunk, std::size_t(n));
      if (text.size() > kMaxFileSize) break;
    }
    if (complete) set = passwordFlagSetInText(text);
  }
  ::close(fd);
  return set;
}

}  // namespace tolvani
