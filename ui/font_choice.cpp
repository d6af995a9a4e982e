#include "ui/font_choice.h"

#include <algorithm>

#include "platform/cp932.h"
#include "platform/font_faces.h"
#include "ui/cp932_limit_validator.h"
#include "ui/dialog_builder.h"

namespace tolvani {
namespace {

constexpr int kMaxFaceBytes = 31;
constexpr int kMinPoints = 8;
constexpr int kMaxPoints = 72;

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

QFont initialChooserFont(const QString& name, int size, int weight, int italic, int dpiY) {
  const QString face = truncateToCp932Bytes(name, kMaxFaceBytes);
  QFont font(mappedFamily(unicodeToCp932(face)));
  // The old chooser was given a pixel height, so the size it showed went through whole pixels.
  const int pixels = mulDiv(size, dpiY, 72);
  if (pixels > 0 && dpiY > 0) font.setPointSizeF(pixels * 72.0 / dpiY);
  font.setWeight(QFont::Weight(weight == 0 ? 400 : std::clamp(weight, 1, 1000)));
  font.setItalic(italic == 1);
  return font;
}

FontChoice fontChoiceOf(const QFont& chosen, int dpiY) {
  FontChoice choice;
  choice.name = truncateToCp932Bytes(chosen.family(), kMaxFaceBytes);
  int tenths = 0;
  if (chosen.pointSizeF() > 0) {
    tenths = qRound(chosen.pointSizeF() * 10);
  } else if (chosen.pixelSize() > 0 && dpiY > 0) {
    tenths = mulDiv(chosen.pixelSize(), 720, dpiY);
  }
  // Qt's chooser takes any typed size; the stored range is that of the old chooser.
  choice.size = std::clamp(tenths / 10, kMinPoints, kMaxPoints);
  choice.weight = chosen.weight() == 700 ? 700 : 400;
  choice.italic = chosen.italic() ? 1 : 0;
  return choice;
}

}  // namespace tolvani
