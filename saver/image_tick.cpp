#include "saver/image_tick.h"

#include "platform/image_surface.h"

namespace tolvani {

QRect tickOnImage(SaverShow& show, QImage& image, int dpi, InkMap* ink) {
  ImageSurface surface(image, dpi, ink);
  show.onTimer(surface);
  if (!surface.invalidated()) return surface.dirtyRect();
  if (surface.eraseRequested()) eraseBackground(surface, image.width(), image.height());
  return image.rect();
}

}  // namespace tolvani
