// How screen-saver daemons start a saver: "-root" or "--root", often with "-window-id ID" or
// "--window-id ID", and the window in XSCREENSAVER_WINDOW. Checked exactly, before the
// switches. After them may come the options of the daemon's settings panel (the config XML
// of XScreenSaver), each replacing one stored setting for that run only.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace tolvani {

class SettingsStore;

struct DaemonOptions {
  enum class Form { NotDaemon, Ok, Bad } form = Form::NotDaemon;
  std::optional<unsigned long> windowId;  // from --window-id
  // Setting names of the profile section Config with the values given, in command-line
  // order (a later one wins).
  std::vector<std::pair<const char*, int>> overrides;
  QString error;
};

// A numeric option of the panel: its name without the dash, the setting, range and default
// (those of the settings dialog).
struct NumberOption {
  const char* name;
  const char* setting;
  int low;
  int high;
  int fallback;
};
inline constexpr NumberOption kNumberOptions[] = {
    {"speed", "speed", 1, 301, 100},
    {"number", "number", 1, 100, 7},
    {"fontsize", "fontsize", 8, 72, 12},
};
// A switch of the panel: -NAME sets the setting to 1, -no-NAME to 0.
struct SwitchOption {
  const char* name;
  const char* setting;
  int fallback;
};
inline constexpr SwitchOption kSwitchOptions[] = {
    {"serious", "serious", 0},
    {"original", "original", 0},
    {"relief", "relief", 1},
};
// The values of -transition, in the order of the erase transitions (emode 0 to 8); the
// number itself is accepted too.
inline constexpr const char* kTransitionNames[] = {
    "vertical-stripes",
    "horizontal-stripes",
    "diagonal-stripes",
    "circle",
    "fade",
    "vertical-scroll",
    "horizontal-scroll",
    "twist",
    "random",
};

// args are the arguments after the program's name.
DaemonOptions parseDaemonOptions(const QStringList& args);

// Makes the options' values read in place of the stored ones; nothing is written.
void applyDaemonOverrides(const DaemonOptions& options, SettingsStore& store);

// A window id written as 0x hex or decimal; nothing when it is neither.
std::optional<unsigned long> parseWindowId(const QString& text);

// The window to draw into: --window-id, else XSCREENSAVER_WINDOW when it holds an id, else
// the root window.
unsigned long chooseDaemonWindow(const DaemonOptions& options, const QString& environment,
                                 unsigned long root);

}  // namespace tolvani
