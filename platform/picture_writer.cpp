/*
 * Picks the writer that puts pictures on a widget past Qt's painting, by the platform Qt runs on;
 * withoutWaylandOpenGl works only if called before Qt's Wayland plugin reads the variable.
 */
#include "platform/picture_writer.h"

#include <QGuiApplication>
#include <QWidget>

#include "platform/wayland/wayland_writer.h"
#include "platform/x11/image_writer.h"

namespace tolvani {
namespace {

QtMessageHandler previousHandler = nullptr;

// Qt says that it has no integration by the name asked for: the name was asked for so.
void quietAboutNoIntegration(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
  if (qstrcmp(context.category, "qt.qpa.wayland") == 0 &&
      message.contains(QLatin1String("client buffer integration"))) {
    return;
  }
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void withoutWaylandOpenGl() {
  // A value already set wins. It also stops a second call, which would make the handler its own
  // previousHandler and recurse.
  if (qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION")) return;
  qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
  previousHandler = qInstallMessageHandler(quietAboutNoIntegration);
}

std::unique_ptr<PictureWriter> paintOnScreenWriter(QWidget* widget) {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    widget->winId();
    auto writer = std::make_unique<WaylandImageWriter>(widget);
    if (!writer->ready()) return nullptr;
    // Set only for a ready writer, so after nullptr Qt still paints the widget.
    widget->setAttribute(Qt::WA_PaintOnScreen);
    return writer;
  }
  return x11PaintOnScreenWriter(widget);
}

}  // namespace tolvani
