// What the lock and its prompt child say to each other, one ASCII line each way: the lock
// hands the prompt every input event it holds by its grabs ("key P 38 0"), the prompt answers
// each with "ack", names its window once ("window 123") and ends with "accepted" (a check
// that really ran said the password is right) or "closed". Anything else is garbage, which the
// lock takes as a faulty prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvani {

// The prompt child's switch: argv[2] is the window to make the dialog in.
inline constexpr char kLockPromptSwitch[] = "--lock-prompt";
// The descriptors of the prompt child: input from the lock, answers to it.
inline constexpr int kPromptInputFd = 3;
inline constexpr int kPromptAnswerFd = 4;
// The longest line either side writes; a longer one is garbage.
inline constexpr std::size_t kPromptLineLimit = 64;

enum class InputKind { KeyPress, KeyRelease, ButtonPress, ButtonRelease, Motion };

struct InputEvent {
  InputKind kind = InputKind::KeyPress;
  // The keycode or the button; nothing for motion.
  unsigned detail = 0;
  int rootX = 0;
  int rootY = 0;
  unsigned state = 0;
};

// The line for one event, '\n' included.
std::string inputLine(const InputEvent& event);

struct PromptAnswer {
  enum class Kind { Window, Ack, Accepted, Closed, Garbage };
  Kind kind = Kind::Garbage;
  std::uint32_t window = 0;
};

// One answer line, without its '\n'.
PromptAnswer parsePromptAnswer(std::string_view line);

}  // namespace tolvani
