#pragma once

namespace tolvani {

// Makes SIGTERM and SIGINT end the event loop cleanly with status 0: the handler only writes
// to a pipe, and the loop does the rest.
void quitOnTerminationSignals();

}  // namespace tolvani
