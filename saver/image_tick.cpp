/*
 * Gives each tick its own surface over the lasting image and turns a repaint request into a
 * whole-image change.
 */
#include "saver/image_tick.h"

#include "platform/image_surface.h"

namespace tolvani {

ChangedArea tickOnImage(SaverShow& show, QImage& image, int dpi, InkMap* ink, ShapeCache* shapes,
                        ScreenCopy* screen) {
  ImageSurface surface(image, dpi, ink, shapes);
  surface.watchScreen(screen);
  show.onTimer(surface);
  if (!surface.invalidated()) return surface.takeChanges();
  // Comes after onTimer, so it also covers this tick's drawing.
  if (surface.eraseRequested()) eraseBackground(surface, image.width(), image.height());
  return ChangedArea::whole(image.size());
}

}  // namespace tolvani
