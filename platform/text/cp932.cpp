/*
 * Converts text between CP932 bytes and UTF-16 through iconv. Both directions loop alike: convert
 * into a fixed stack buffer, append what came out, work out the new position from the input left
 * over, and at a bad character append a replacement, step past it and reset the converter. Calls
 * on a thread share its converters, so a conversion must start from get(), which clears leftover
 * state.
 */
#include "platform/text/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace tolvani {
namespace {

// One converter per direction for the thread, reset before each use: opening one per call
// would cost more than the conversion of a short saying.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }

 private:
  iconv_t cd_;
};

Converter& decoder() {
  thread_local Converter c("UTF-16LE", "CP932");
  return c;
}
Converter& encoder() {
  thread_local Converter c("CP932", "UTF-16LE");
  return c;
}

}  // namespace

QString cp932ToUnicode(std::string_view bytes) {
  QString out;
  out.reserve(int(bytes.size()));
  Converter& conv = decoder();
  // Without a converter ASCII still comes through; every other byte, even half of a pair, becomes
  // a mark of its own.
  if (!conv.valid()) {
    for (unsigned char b : bytes) out.append(b < 0x80 ? QChar(b) : QChar(kReplacementChar));
    return out;
  }
  iconv_t cd = conv.get();
  std::size_t pos = 0;
  char16_t buffer[256];
  while (pos < bytes.size()) {
    char* in = const_cast<char*>(bytes.data() + pos);
    std::size_t inLeft = bytes.size() - pos;
    char* outPtr = reinterpret_cast<char*>(buffer);
    std::size_t outLeft = sizeof buffer;
    std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    int produced = int((sizeof buffer - outLeft) / sizeof(char16_t));
    out.append(QStringView(buffer, produced));
    pos = bytes.size() - inLeft;
    // E2BIG only means that the buffer is full: 300 ASCII bytes give 256 characters, then 44 on
    // the next turn.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // An invalid or truncated character: replace it and go on with the next one, so that
      // one bad byte never hides the rest of the text.
      out.append(QChar(kReplacementChar));
      unsigned char b = static_cast<unsigned char>(bytes[pos]);
      // 0x81 with a byte after it skips both; a lone 0x81 at the end skips one, so pos never
      // passes the end.
      pos += (isLeadByte(b) && pos + 1 < bytes.size()) ? 2 : 1;
      cd = conv.get();
    }
  }
  return out;
}

namespace {

std::string encode(const QString& text, bool* complete, std::string_view replacement = "?") {
  std::string out;
  *complete = true;
  Converter& conv = encoder();
  if (!conv.valid()) {
    *complete = false;
    return out;
  }
  iconv_t cd = conv.get();
  const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
  std::size_t units = std::size_t(text.size());
  std::size_t pos = 0;
  char buffer[512];
  while (pos < units) {
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(data + pos));
    std::size_t inLeft = (units - pos) * sizeof(char16_t);
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    // inLeft counts bytes: of 10 units with 6 bytes left, pos becomes 7.
    pos = units - inLeft / sizeof(char16_t);
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      *complete = false;
      // Appended as it is, without conversion, so it must already be CP932.
      out.append(replacement);
      // A surrogate pair is one character, so it gets one replacement, not two.
      pos += QChar::isHighSurrogate(data[pos]) && pos + 1 < units ? 2 : 1;
      cd = conv.get();
    }
  }
  return out;
}

}  // namespace

std::string unicodeToCp932(const QString& text) {
  bool complete = true;
  return encode(text, &complete);
}

std::string unicodeToCp932(const QString& text, std::string_view replacement) {
  bool complete = true;
  return encode(text, &complete, replacement);
}

bool encodableInCp932(const QString& text) {
  bool complete = true;
  // The flag decides, not the output: a '?' there may come from the text itself.
  encode(text, &complete);
  return complete;
}

}  // namespace tolvani
