// The password prompt of the lock, as a process of its own that the lock starts: the prompt
// drawn inside the lock's cover, fed by the lock with the keys and clicks its grabs take (one
// line per X event on descriptor 3), answering on descriptor 4. Only this process and the
// check it starts ever see the password; the lock sees keycodes and "accepted".
#pragma once

namespace tolvani {

// argv[1] of the prompt child; argv[2] the window to draw in, decimal or 0x hexadecimal.
inline constexpr char kLockPromptSwitch[] = "--lock-prompt";

// Runs the prompt child; the result is its exit status, 0 only after "accepted".
int runLockPrompt(int argc, char** argv);

}  // namespace tolvani
