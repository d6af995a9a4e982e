/*
 * Parses one forwarded input line strictly, field by field. Words hands out the pieces from left
 * to right, and the first missing, malformed or out-of-range one makes the whole result empty, so
 * a caller gets a complete event or none. The words are views into the caller's buffer, which need
 * not end in a zero byte.
 */
#include "app/lock_input.h"

#include <string_view>

namespace tolvani {
namespace {

// Reads the words of a line one by one, each ended by a single space or the line's end.
class Words {
 public:
  Words(const char* line, std::size_t size) : rest_(line, size) {}

  // Two spaces in a row give an empty word, which counts as a failure. The position has moved on
  // by then, so a failed read cannot be retried.
  std::optional<std::string_view> next() {
    if (done_) return std::nullopt;
    const std::size_t space = rest_.find(' ');
    const std::string_view word = rest_.substr(0, space);
    if (space == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(space + 1);
    }
    if (word.empty()) return std::nullopt;
    return word;
  }

  // A number in [low, high], plain decimal digits (a leading '-' only where low < 0).
  std::optional<long> number(long low, long high) {
    const auto word = next();
    // Six characters fit "-32768", the longest number needed, and keep the sum below from
    // overflowing.
    if (!word || word->size() > 6) return std::nullopt;
    std::string_view digits = *word;
    const bool negative = digits.front() == '-';
    if (negative) {
      if (low >= 0) return std::nullopt;
      digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    long value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    // Checked after the sign is applied: -32768 is a coordinate, 32768 is not.
    if (value < low || value > high) return std::nullopt;
    return value;
  }

  // True once a word has run to the line's end; after a trailing space it is still false.
  bool atEnd() const { return done_; }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The limits of the 16-bit fields in ForwardedInput, so the casts below lose nothing.
constexpr long kCoordinateLow = -32768;
constexpr long kCoordinateHigh = 32767;
constexpr long kStateHigh = 0xFFFF;

}  // namespace

std::optional<ForwardedInput> parseForwardedInput(const char* line, std::size_t size) {
  Words words(line, size);
  const auto kind = words.next();
  if (!kind) return std::nullopt;
  ForwardedInput input;
  if (*kind == "key" || *kind == "button") {
    const auto direction = words.next();
    if (!direction || (*direction != "P" && *direction != "R")) return std::nullopt;
    const bool press = *direction == "P";
    if (*kind == "key") {
      input.kind = press ? ForwardedInput::Kind::KeyPress : ForwardedInput::Kind::KeyRelease;
      // X keycodes are 8 to 255.
      const auto keycode = words.number(8, 255);
      if (!keycode) return std::nullopt;
      input.detail = std::uint8_t(*keycode);
    } else {
      input.kind = press ? ForwardedInput::Kind::ButtonPress : ForwardedInput::Kind::ButtonRelease;
      const auto button = words.number(1, 255);
      // Each read depends on the one before, so testing y alone covers all three.
      const auto x = button ? words.number(kCoordinateLow, kCoordinateHigh) : std::nullopt;
      const auto y = x ? words.number(kCoordinateLow, kCoordinateHigh) : std::nullopt;
      if (!y) return std::nullopt;
      input.detail = std::uint8_t(*button);
      input.rootX = std::int16_t(*x);
      input.rootY = std::int16_t(*y);
    }
  } else if (*kind == "motion") {
    input.kind = ForwardedInput::Kind::Motion;
    const auto x = words.number(kCoordinateLow, kCoordinateHigh);
    const auto y = x ? words.number(kCoordinateLow, kCoordinateHigh) : std::nullopt;
    if (!y) return std::nullopt;
    input.rootX = std::int16_t(*x);
    input.rootY = std::int16_t(*y);
  } else {
    return std::nullopt;
  }
  // Every kind ends with the state. "button P 1 -5 20 0" gives a press of button 1 at (-5, 20);
  // one more word, and the line is refused.
  const auto state = words.number(0, kStateHigh);
  if (!state || !words.atEnd()) return std::nullopt;
  input.state = std::uint16_t(*state);
  return input;
}

}  // namespace tolvani
