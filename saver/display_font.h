// The display font of the show, built once when the saver window is created.
#pragma once

#include "platform/drawing_surface.h"
#include "settings/settings.h"

namespace tolvani {

struct DisplayFont {
  LogFont font;
  // The size in pixels: the line height and the width of a full-width character cell.
  int lineHeight = 0;
  // How far the shadow copy of every character lies right of and below its face copy.
  int shadowOffset = 0;
};

// The face name as the font description holds it: the CP932 bytes of the name, at most 31.
std::string faceNameBytes(const QString& name);

// fontSettings are the values readDisplayFontSettings gives; templ is the surface's current
// font; dpi its vertical pixels per logical inch.
DisplayFont createDisplayFont(const Settings& fontSettings, const LogFont& templ, int dpi);

}  // namespace tolvani
