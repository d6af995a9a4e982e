#include "ui/font_choice.h"

#include <algorithm>

#include "platform/drawing_surface.h"
#include "ui/cp932_limit_validator.h"

namespace tolvani {
namespace {

constexpr int kMaxFaceBytes = 31;

}  // namespace

QString truncateToCp932Bytes(const QString& text, int maxBytes) {
  int bytes = 0;
  qsizetype end = 0;
  while (end < text.size()) {
    const qsizetype next = end + (text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1);
    const int n = cp932Length(text.mid(end, next - end));
    if (bytes + n > maxBytes) break;
    bytes += n;
    end = next;
  }
  return text.left(end);
}

ChooserFont initialChooserFont(const FontChoice& stored, int dpiY) {
  ChooserFont font;
  font.face = truncateToCp932Bytes(stored.name, kMaxFaceBytes);
  // The chooser is handed a pixel height, so the size it shows went through whole pixels.
  int points = stored.size;
  if (dpiY > 0) points = mulDiv(mulDiv(stored.size, dpiY, 72), 72, dpiY);
  font.tenths = std::clamp(points, kChooserMinPoints, kChooserMaxPoints) * 10;
  font.weight = stored.weight;
  font.italic = stored.italic == 1;
  return font;
}

FontChoice fontChoiceOf(const ChooserFont& chosen) {
  FontChoice choice;
  choice.name = truncateToCp932Bytes(chosen.face, kMaxFaceBytes);
  choice.size = chosen.tenths / 10;
  // A style chosen in the chooser gives 400 or 700; a weight it was handed and left alone
  // (600, say, which it shows as bold) goes back as it was.
  choice.weight = chosen.weight;
  choice.italic = chosen.italic ? 1 : 0;
  return choice;
}

}  // namespace tolvani
