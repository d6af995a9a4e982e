// The still picture of the preview pane: black, with the label "ぷれびゅ～!" in the middle,
// white over a grey shadow, in the font of the settings. Nothing moves; it is drawn whole at
// every repaint.
#pragma once

#include <QRect>

#include "platform/drawing_surface.h"
#include "settings/settings.h"

namespace tolvani {

// The label's CP932 bytes.
inline constexpr std::string_view kPreviewLabel = "\x82\xd5\x82\xea\x82\xd1\x82\xe3\x81\x60!";

struct PreviewLabelGeometry {
  int pixelHeight;  // the font's character height
  int offset;       // of the shadow, right and down, from the size in points
  int faceX, faceY;
  int shadowX, shadowY;
};

// Where the label goes in a client rectangle for a size in points at a vertical dpi.
PreviewLabelGeometry previewLabelGeometry(const QRect& client, int sizePoints, int dpi);

// Draws the picture on a repaint's surface; previewSettings as readPreviewSettings gives them.
void drawPreviewPicture(DrawingSurface& dc, const QRect& client, const Settings& previewSettings);

}  // namespace tolvani
