// The texts of --help and --version, and the version information the program carries.
#pragma once

#include <string>

namespace tolvani {

// The usage: every mode, the render mode, the daemon's options and the exit statuses.
std::string usageText();

// The version as the version box gives it, then the version information.
std::string versionText();

}  // namespace tolvani
