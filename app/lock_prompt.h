// The password prompt of the lock, as a process of its own that the lock starts: the prompt
// drawn inside the lock's cover, fed by the lock with the keys and clicks its grabs take (one
// line per X event on descriptor 3), answering on descriptor 4. Only this process and the
// check it starts ever see the password; the lock sees keycodes and "accepted".
//
// Descriptor 3, from the lock: "key P|R KEYCODE STATE", "button P|R BUTTON ROOT_X ROOT_Y
// STATE", "motion ROOT_X ROOT_Y STATE"; anything else is ignored. The first line, when it is a
// key or button press, only brought the prompt up and does nothing in it. The end of the input
// ends the prompt at once.
// Descriptor 4, to the lock: "window ID" for each window of the prompt's (the prompt, and the
// message that the check could not be made), before the window is put inside the lock's;
// "ack" for each line read; "accepted" only when the check said so, and then exit status 0;
// "closed" when the prompt closes otherwise (also when the lock's window goes), and then
// status 1. Neither descriptor reaches the check.
#pragma once

namespace tolvani {

// argv[1] of the prompt child; argv[2] the window to draw in, decimal or 0x hexadecimal.
inline constexpr char kLockPromptSwitch[] = "--lock-prompt";

// Runs the prompt child; the result is its exit status, 0 only after "accepted".
int runLockPrompt(int argc, char** argv);

}  // namespace tolvani
