// tolvani --idle [SECONDS]: watches the session and starts the saver (tolvani /s) when it has
// been idle, waits for the saver to end, and watches again. Runs without Qt and draws nothing.
#pragma once

namespace tolvani {

// The switch that selects the watcher, checked before any other.
constexpr const char* kIdleSwitch = "--idle";

// Runs the watcher for the command line argv[0] --idle [SECONDS]; the result is the exit
// status: 0 on SIGTERM, SIGINT or SIGHUP, 1 when the session has no idle notice or loses it, 2
// for a bad SECONDS.
int runIdleWatcher(int argc, const char* const* argv);

}  // namespace tolvani
