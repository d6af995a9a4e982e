// How screen-saver daemons start a saver: "-root" or "--root", often with "-window-id ID" or
// "--window-id ID", and the window in XSCREENSAVER_WINDOW. Checked exactly, before the
// switches. After them may come the options of the daemon's settings panel (the config XML
// of XScreenSaver), each replacing one stored setting for that run only; the options and their
// ranges are the rows of settings/setting_table.h that name one. With -panel, which the config
// file puts into every line the panel writes, a value the panel left at its default (and so
// left out) takes that default instead of the stored setting: the panel shows what runs.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "settings/setting_table.h"

namespace tolvani {

class SettingsStore;

struct DaemonOptions {
  enum class Form { NotDaemon, Ok, Bad } form = Form::NotDaemon;
  std::optional<unsigned long> windowId;  // from --window-id
  bool panel = false;                     // -panel
  // Setting names of the profile section Config with the values given, in command-line
  // order (a later one wins).
  std::vector<std::pair<const char*, int>> overrides;
  QString error;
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
