// A picture put on a window past Qt's painting: the picture lives where the display reads it
// (a segment shared with the X server, the saver's own Wayland buffers), and a put sends only
// the rectangles that changed.
#pragma once

#include <QImage>
#include <QRect>
#include <vector>

#include "platform/band_spans.h"

namespace tolvani {

class PictureWriter {
 public:
  virtual ~PictureWriter() = default;

  // A Format_RGB32 picture of the size, its pixels undefined, to draw into and put. The one
  // made before goes away: the caller replaces it by this one.
  virtual QImage picture(QSize size) = 0;
  // Before anything draws into the picture again: waits until the display has read what the
  // last put handed it (at once, as a rule).
  virtual void waitUntilRead() = 0;
  virtual void put(const QImage& image, const std::vector<QRect>& rects) = 0;
  // Whether put changes still wait for the display to take them: the next tick must come
  // (it puts them), even one that draws nothing.
  virtual bool holdsChanges() const { return false; }

  // Whether the writer itself holds what the screen shows, in memory the display reads, so
  // that its owner keeps no copy of the screen: the picture to draw into may then be another
  // one after each waitUntilRead (drawingPicture, always up to date), and changesOnScreen
  // finds what differs from the screen.
  virtual bool keepsScreen() const { return false; }
  virtual QImage drawingPicture() { return {}; }
  // The rectangles, within what the drawing changed, that hold every pixel of the picture
  // that differs from what the screen shows.
  virtual std::vector<QRect> changesOnScreen(const QImage& picture, const ChangedArea& changed) {
    (void)picture;
    return {changed.bounds()};
  }
};

}  // namespace tolvani
