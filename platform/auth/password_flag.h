// The system-wide flag that says whether a screen-saver password is in use, read without Qt so
// that a lock of its own can read it too. The file is
// $XDG_CONFIG_DIRS(first folder, else /etc/xdg)/Tolvani_Saver/ScreenSaver.conf, group
// "desktop", value "ScreenSaveUsePassword", as QSettings writes it. The reading fails safe: a
// file that is there but cannot be read (no permission, a FIFO, a folder, a loop of links)
// says "in use", and nothing is ever waited for.
#pragma once

#include <string>
#include <string_view>

namespace tolvani {

// The flag file's path for this environment.
std::string systemPasswordFlagPath();

// Whether the file at path sets the flag. Only a missing file, a missing value, an empty one or
// one that reads as the number 0 say "no password".
bool passwordFlagSetIn(const std::string& path);

// Whether the text of a flag file sets the flag.
bool passwordFlagSetInText(std::string_view text);

}  // namespace tolvani
