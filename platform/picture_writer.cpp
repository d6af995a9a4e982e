#include "platform/picture_writer.h"

#include <QGuiApplication>
#include <QWidget>

#include "platform/wayland_writer.h"
#include "platform/x11_host.h"

namespace tolvani {

std::unique_ptr<PictureWriter> paintOnScreenWriter(QWidget* widget) {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    widget->winId();
    auto writer = std::make_unique<WaylandImageWriter>(widget);
    if (!writer->ready()) return nullptr;
    widget->setAttribute(Qt::WA_PaintOnScreen);
    return writer;
  }
  return x11PaintOnScreenWriter(widget);
}

}  // namespace tolvani
