#include "platform/picture_writer.h"

#include "platform/x11_host.h"

namespace tolvani {

std::unique_ptr<PictureWriter> paintOnScreenWriter(QWidget* widget) {
  return x11PaintOnScreenWriter(widget);
}

}  // namespace tolvani
