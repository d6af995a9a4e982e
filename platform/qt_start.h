// What the program sees to around the start of Qt's platform: a runtime folder where the
// session gives none, and a message in place of Qt's abort where no platform can start.
#pragma once

namespace tolvani {

// Without XDG_RUNTIME_DIR, Qt warns on every start and falls back to /tmp/runtime-USER.
// Daemons and cron-like starters often give no such folder: that same folder is made (0700)
// and named in the environment, so that Qt takes it without a word. A folder that exists is
// left for Qt to check.
void provideRuntimeDir();

// From here until platformStarted(), Qt's fatal error for a platform plugin that cannot be
// loaded or cannot connect ends the run with a message in the user's language and status 1
// rather than an abort.
void catchPlatformStartFailure();
void platformStarted();

}  // namespace tolvani
