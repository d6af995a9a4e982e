// The render mode: the saver's show without a window, tick by tick on an image, written as a
// PNG. For people without a display, and for tests.
//   tolvani --render FILE.png [--ticks N] [--size WxH] [--dpi D] [--seed S]
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tolvani {

struct RenderOptions {
  QString file;
  int ticks = 200;
  int width = 1280;
  int height = 720;
  int dpi = 96;
  std::optional<std::uint32_t> seed;
};

// Parses the arguments after the program name, the first of which is "--render". Returns
// nothing and a message on a bad argument.
std::optional<RenderOptions> parseRenderOptions(const QStringList& args, QString* error);

// Runs the show for the options and writes the picture; the exit status.
int runRenderMode(const RenderOptions& options);

}  // namespace tolvani
