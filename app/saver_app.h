// The application object: reads the command line and runs exactly one mode — the saver, the
// settings dialog, the preview, or the change of the password — or the render mode, which
// draws the show into a picture without a display.
#pragma once

#include "ui/settings_dialog.h"

namespace tolvani {

struct DaemonOptions;

// atol as the C library reads it: leading blanks, an optional sign, digits up to the first
// other character; 0 without digits. Wraps on overflow as a 32-bit long does, so that a
// stored value reads the same on every machine.
long atolCompat(const char* text);

class SaverApp : public CommandTarget {
 public:
  enum class Mode { Saver, Settings, Preview, PasswordChange, None };

  // Whether an argument selects the switch given as a one-letter string: one leading '-' or
  // '/' is skipped, then only the first byte is compared, case-sensitively.
  static bool matchSwitch(const char* argument, const char* letter);
  // The mode of a command line: no argument is the saver; otherwise the first switch of s, c,
  // p, a that matches argv[1].
  static Mode selectMode(int argc, const char* const* argv);

  // Runs the program; the result is its exit status.
  int run(int argc, char** argv);

  // The handler of command 57664: the version box, over the main window.
  void showAboutBox();
  // Commands that a dialog passes on: 57664 shows the version box over that dialog.
  bool onCommand(int commandId, QWidget* source) override;

 private:
  int runSaver();
  int runPreview(long handle);
  int runHosted(const DaemonOptions& options);
  int runSettingsDialog();
};

}  // namespace tolvani
