/*
 * Turns input events into text lines and parses the answer lines that come back, keeping no state
 * between calls. The parser takes only exact matches, so "ack " with a trailing space ends as the
 * default Garbage answer.
 */
#include "lock/prompt_link.h"

#include <charconv>

namespace tolvani {

std::string inputLine(const InputEvent& e) {
  const auto n = [](long v) { return std::to_string(v); };
  const char* pr = e.kind == InputKind::KeyPress || e.kind == InputKind::ButtonPress ? "P" : "R";
  switch (e.kind) {
    case InputKind::KeyPress:
    case InputKind::KeyRelease:
      return std::string("key ") + pr + " " + n(e.detail) + " " + n(e.state) + "\n";
    case InputKind::ButtonPress:
    case InputKind::ButtonRelease:
      return std::string("button ") + pr + " " + n(e.detail) + " " + n(e.rootX) + " " + n(e.rootY) +
             " " + n(e.state) + "\n";
    case InputKind::Motion:
      break;
  }
  // Only motion gets here, without press letter or detail: rootX 5, rootY 7, state 0 give "motion
  // 5 7 0".
  return "motion " + n(e.rootX) + " " + n(e.rootY) + " " + n(e.state) + "\n";
}

PromptAnswer parsePromptAnswer(std::string_view line) {
  using Kind = PromptAnswer::Kind;
  if (line == "ack") return {Kind::Ack, 0};
  if (line == "accepted") return {Kind::Accepted, 0};
  if (line == "closed") return {Kind::Closed, 0};
  constexpr std::string_view prefix = "window ";
  if (line.substr(0, prefix.size()) != prefix) return {};
  std::string_view number = line.substr(prefix.size());
  int base = 10;
  // from_chars does not accept a 0x prefix, so it is cut off first: "window 0x1f" gives 31.
  if (number.substr(0, 2) == "0x" || number.substr(0, 2) == "0X") {
    number.remove_prefix(2);
    base = 16;
  }
  std::uint32_t window = 0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), window, base);
  // from_chars stops quietly at a foreign character, so "12x" is caught by end alone.
  if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
      window == 0) {
    return {};
  }
  return {Kind::Window, window};
}

}  // namespace tolvani
