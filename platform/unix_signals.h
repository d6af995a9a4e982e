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

}  // namespace tolvani
