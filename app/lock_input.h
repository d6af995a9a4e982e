// The input that the lock forwards to its prompt, one line per X event: what the lock's grabs
// took from the keyboard and the pointer, in X's own terms (keycodes, root coordinates, the
// event's modifier state). The prompt child reads these lines instead of X's own input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tolvani {

struct ForwardedInput {
  enum class Kind { KeyPress, KeyRelease, ButtonPress, ButtonRelease, Motion };
  Kind kind = Kind::Motion;
  // The keycode or the button; 0 for motion.
  std::uint8_t detail = 0;
  std::int16_t rootX = 0;
  std::int16_t rootY = 0;
  std::uint16_t state = 0;
};

// Reads one line without its '\n': "key P|R KEYCODE STATE", "button P|R BUTTON ROOT_X ROOT_Y
// STATE" or "motion ROOT_X ROOT_Y STATE", single spaces, decimal numbers in X's ranges.
// Anything else is nothing: a garbled line must not become a key.
std::optional<ForwardedInput> parseForwardedInput(const char* line, std::size_t size);

}  // namespace tolvani
