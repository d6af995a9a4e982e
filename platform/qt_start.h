// The start of Qt's application and what the program sees to around it: a runtime folder
// where the session gives none, and a message in place of Qt's abort where no platform can
// start.
#pragma once

#include <QApplication>

namespace tolvani {

// Without XDG_RUNTIME_DIR, Qt warns on every start and falls back to /tmp/runtime-USER.
// Daemons and cron-like starters often give no such folder: that same folder is made (0700)
// and named in the environment, so that Qt takes it without a word. A folder that exists is
// left for Qt to check.
void provideRuntimeDir();

namespace detail {
// The arguments Qt is given, which must outlive its application. Made first, it also starts
// catching Qt's failure to start its platform.
struct QtArguments {
  explicit QtArguments(char* programName);
  int argc = 1;
  char* argv[2];
};
}  // namespace detail

// The program's Qt application, named "ScreenSaver". Qt sees only the program's name: the
// switches are ours, and a daemon's options must not be taken for Qt's own. A platform plugin
// that cannot be loaded or cannot connect ends the run with a message in the user's language
// and status 1 rather than Qt's abort.
class QtApplication : private detail::QtArguments, public QApplication {
 public:
  explicit QtApplication(char* programName);
};

}  // namespace tolvani
