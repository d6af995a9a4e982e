/*
 * Feeds lines of text to parseForwardedInput and checks that a well-formed one yields the expected
 * kind, detail, position and state, and a malformed one an empty optional. Both tests go through a
 * helper that measures the line, except for one line whose length is given by hand.
 */
#include "app/lock_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace tolvani {
namespace {

using Kind = ForwardedInput::Kind;

// strlen stops at the first NUL, so a line with a NUL inside needs a direct call with its full
// length.
std::optional<ForwardedInput> parse(const char* line) {
  return parseForwardedInput(line, std::strlen(line));
}

TEST(ForwardedInputTest, ReadsEachKindOfLine) {
  struct Case {
    const char* line;
    Kind kind;
    int detail, x, y, state;
  };
  // Values a line does not carry must come back as 0: x and y for a key, detail for a motion.
  const Case cases[] = {
      {"key P 38 0", Kind::KeyPress, 38, 0, 0, 0},
      {"key R 255 65535", Kind::KeyRelease, 255, 0, 0, 65535},
      {"key P 8 8193", Kind::KeyPress, 8, 0, 0, 8193},
      {"button P 1 10 20 0", Kind::ButtonPress, 1, 10, 20, 0},
      {"button R 3 -5 32767 1024", Kind::ButtonRelease, 3, -5, 32767, 1024},
      {"motion -32768 0 256", Kind::Motion, 0, -32768, 0, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto input = parse(c.line);
    // Ends the test before an empty optional is dereferenced below.
    ASSERT_TRUE(input);
    EXPECT_EQ(input->kind, c.kind);
    EXPECT_EQ(input->detail, c.detail);
    EXPECT_EQ(input->rootX, c.x);
    EXPECT_EQ(input->rootY, c.y);
    EXPECT_EQ(input->state, c.state);
  }
}

// A garbled line is no input at all: it must never turn into a key, nor a neighbouring value.
TEST(ForwardedInputTest, TakesNothingFromAGarbledLine) {
  // Several entries lie one step past a value accepted above: key 7 against 8, key 256 against
  // 255, state 65536 against 65535, x 32768 against a coordinate of 32767.
  for (const char* line : {"",
                           "key",
                           "key P",
                           "key P 38",
                           "key P 38 0 ",
                           " key P 38 0",
                           "key  P 38 0",
                           "key P 38 0 1",
                           "key X 38 0",
                           "key p 38 0",
                           "KEY P 38 0",
                           "key P 7 0",
                           "key P 256 0",
                           "key P -38 0",
                           "key P +38 0",
                           "key P 38 -0",
                           "key P 38 65536",
                           "key P 0x26 0",
                           "key P 38 0\r",
                           "key P 3 8 0",
                           "button P 0 1 1 0",
                           "button P 1 1 0",
                           "button P 1 32768 0 0",
                           "button P 1 1 1 1 1",
                           "motion 1 2",
                           "motion 1 2 3 4",
                           "motion 1 -32769 0",
                           "accepted",
                           "window 12",
                           "ack",
                           "key P 1234567 0"}) {
    EXPECT_FALSE(parse(line)) << '"' << line << '"';
  }
  // A NUL inside the line is garbage too, not an end.
  EXPECT_FALSE(parseForwardedInput("key P 38 0\0x", 12));
}

}  // namespace
}  // namespace tolvani
