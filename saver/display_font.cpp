#include "saver/display_font.h"

#include <climits>
#include <cmath>

#include "platform/text/cp932.h"

namespace tolvani {

std::string faceNameBytes(const QString& name) {
  std::string bytes = unicodeToCp932(name);
  if (bytes.size() > 31) bytes.resize(31);
  return bytes;
}

DisplayFont createDisplayFont(const Settings& s, const LogFont& templ, int dpi) {
  DisplayFont d;
  d.font = templ;
  d.font.faceName = faceNameBytes(s.fontname);
  d.lineHeight = mulDiv(s.fontsize, dpi, 72);
  d.font.width = 0;
  // The one size that has no negative in 32 bits asks for the largest height instead.
  d.font.height = d.lineHeight == INT_MIN ? INT_MAX : -d.lineHeight;
  d.font.weight = s.bold;
  d.font.italic = s.italic == 1;
  // A negative size (only by hand-editing) has no square root; no offset then.
  d.shadowOffset = d.lineHeight > 0 ? int(std::sqrt(double(d.lineHeight)) * 0.5) : 0;
  return d;
}

}  // namespace tolvani
