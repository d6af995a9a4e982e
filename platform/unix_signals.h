#pragma once

namespace tolvani {

// Makes SIGTERM, SIGINT and SIGHUP end the run. Installs the handlers and the pipe they write
// to; call it as early as possible, before anything that may block (connecting to the display,
// the first paint), so that no signal is ever ignored. Safe to call again.
void installTerminationSignals();

// Lets the event loop end the run cleanly on those signals: the handler only writes to the
// pipe and the loop does the rest. Should the loop not get there within a couple of seconds
// (blocked inside a library, say with no file descriptors left) or have no pipe to listen to,
// the handler ends the process itself.
void quitOnTerminationSignals();

// While set, a signal ends the run with 128 + the signal's number instead of 0, so that a
// wrapper can tell "the user unlocked" (0) from "the lock was killed".
void setLockedForSignals(bool locked);

// Ends the process with status, after writing message to standard error, unless
// cancelStartDeadline comes within the given seconds: a lock that hangs on its way (a thread
// that cannot be made, a server that does not answer) must not leave the screen open with no
// word to whoever started it. The message must live to the end of the run.
void setStartDeadline(unsigned seconds, int status, const char* message);
void cancelStartDeadline();

}  // namespace tolvani
