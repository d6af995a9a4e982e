/*
 * Centres a fixed label in a rectangle and paints it over black, the shadow before the face so
 * that the face lies on top. The geometry is worked out first from the surface's dpi, since the
 * font height depends on it.
 */
#include "preview/preview_picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "saver/display_font.h"

namespace tolvani {

PreviewLabelGeometry previewLabelGeometry(const QRect& client, int sizePoints, int dpi) {
  const int l = client.left();
  const int t = client.top();
  // Not client.right(), which in QRect is one less than left plus width.
  const int r = client.left() + client.width();
  const int b = client.top() + client.height();
  const int cx = (l + r) / 2;
  const int cy = (t + b) / 2;
  const int n = int(kPreviewLabel.size());
  PreviewLabelGeometry g{};
  // A negative size has no square root: no offset then.
  g.offset = sizePoints > 0 ? int(0.5 * std::sqrt(double(sizePoints))) : 0;
  g.pixelHeight = mulDiv(sizePoints, dpi, 72);
  // Taken in 64 bits and kept far outside the pane, since a hand-edited size may be any int.
  const auto far = [](std::int64_t v) {
    constexpr std::int64_t kFar = std::int64_t(1) << 28;
    return int(std::clamp(v, -kFar, kFar));
  };
  // Takes each byte as half the height wide, so half the label is n * height / 4. For 24 points at
  // 96 dpi in a 200 x 100 pane, the height is 32 and n is 11: the face goes to 12, 34 and the
  // shadow, offset by 2, to 14, 36.
  g.faceX = far(cx - (std::int64_t(n) * g.pixelHeight) / 4);
  g.faceY = far(cy - std::int64_t(g.pixelHeight) / 2);
  g.shadowX = far(std::int64_t(g.faceX) + g.offset);
  g.shadowY = far(std::int64_t(g.faceY) + g.offset);
  return g;
}

void drawPreviewPicture(DrawingSurface& dc, const QRect& client, const Settings& s) {
  const PreviewLabelGeometry g = previewLabelGeometry(client, s.fontsize, dc.logPixelsY());
  LogFont font = dc.currentFont();
  font.faceName = faceNameBytes(s.fontname);
  // INT_MIN cannot be negated within an int.
  font.height = g.pixelHeight == INT_MIN ? INT_MAX : -g.pixelHeight;
  font.width = 0;
  font.weight = s.bold;
  font.italic = s.italic == 1;
  const LogFont* previousFont = dc.selectFont(&font);

  const Brush previousBrush = dc.selectBrush(Brush{kBlack});
  dc.patBlt(client.left(), client.top(), client.width(), client.height());
  dc.selectBrush(previousBrush);

  dc.setBkMode(BackgroundMode::Transparent);
  dc.setTextColor(rgb(127, 127, 127));
  dc.textOut(g.shadowX, g.shadowY, kPreviewLabel);
  dc.setTextColor(rgb(255, 255, 255));
  dc.textOut(g.faceX, g.faceY, kPreviewLabel);
  // The selected font is a local passed by address, so the earlier one is put back before it goes.
  dc.selectFont(previousFont);
}

}  // namespace tolvani
