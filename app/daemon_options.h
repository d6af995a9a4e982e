// How screen-saver daemons start a saver: "-root" or "--root", often with "-window-id ID" or
// "--window-id ID", and the window in XSCREENSAVER_WINDOW. Checked exactly, before the
// switches.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tolvani {

struct DaemonOptions {
  enum class Form { NotDaemon, Ok, Bad } form = Form::NotDaemon;
  std::optional<unsigned long> windowId;  // from --window-id
  QString error;
};

// args are the arguments after the program's name.
DaemonOptions parseDaemonOptions(const QStringList& args);

// A window id written as 0x hex or decimal; nothing when it is neither.
std::optional<unsigned long> parseWindowId(const QString& text);

// The window to draw into: --window-id, else XSCREENSAVER_WINDOW when it holds an id, else
// the root window.
unsigned long chooseDaemonWindow(const DaemonOptions& options, const QString& environment,
                                 unsigned long root);

}  // namespace tolvani
