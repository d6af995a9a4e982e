// One tick of the show on an off-screen picture, as the window, the daemon's window and the
// render mode all run it.
#pragma once

#include <QImage>
#include <QRect>

#include "platform/image_surface.h"
#include "saver/saver_show.h"

namespace tolvani {

// Runs the tick on a fresh surface of the image. A repaint the tick asks for is handled as
// the window's background handler would: the erase first. Returns the area to present: the
// whole image after a repaint request, otherwise what the tick changed (often nothing).
// With ink and shapes, the map of the image's ink and the shaped strings that the owner keeps
// from tick to tick; with screen, the screen's copy that the owner takes the result into as
// watched (ScreenCopy::takeWatchedChanges).
ChangedArea tickOnImage(SaverShow& show, QImage& image, int dpi, InkMap* ink = nullptr,
                        ShapeCache* shapes = nullptr, ScreenCopy* screen = nullptr);

}  // namespace tolvani
