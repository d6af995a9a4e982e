#include "preview/preview_picture.h"

#include <cmath>

#include "saver/display_font.h"

namespace tolvani {

PreviewLabelGeometry previewLabelGeometry(const QRect& client, int sizePoints, int dpi) {
  const int l = client.left();
  const int t = client.top();
  const int r = client.left() + client.width();
  const int b = client.top() + client.height();
  const int cx = (l + r) / 2;
  const int cy = (t + b) / 2;
  const int n = int(kPreviewLabel.size());
  PreviewLabelGeometry g{};
  // A negative size has no square root: no offset then.
  g.offset = sizePoints > 0 ? int(0.5 * std::sqrt(double(sizePoints))) : 0;
  g.pixelHeight = mulDiv(sizePoints, dpi, 72);
  g.faceX = cx - (n * g.pixelHeight) / 4;
  g.faceY = cy - g.pixelHeight / 2;
  g.shadowX = g.faceX + g.offset;
  g.shadowY = g.faceY + g.offset;
  return g;
}

void drawPreviewPicture(DrawingSurface& dc, const QRect& client, const Settings& s) {
  const PreviewLabelGeometry g = previewLabelGeometry(client, s.fontsize, dc.logPixelsY());
  LogFont font = dc.currentFont();
  font.faceName = faceNameBytes(s.fontname);
  font.height = -g.pixelHeight;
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
  dc.selectFont(previousFont);
}

}  // namespace tolvani
