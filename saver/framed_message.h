// The look of a message shown over the saver's own windows, where no window manager frames
// it: the caption in bold above the text, inside a raised border.
#pragma once

#include <QMessageBox>
#include <QString>

namespace tolvani {

inline void setFramedMessage(QMessageBox& box, const QString& text, const QString& caption) {
  box.setTextFormat(Qt::RichText);
  box.setText(
      QStringLiteral("<b>%1</b><p>%2</p>").arg(caption.toHtmlEscaped(), text.toHtmlEscaped()));
  box.setCursor(Qt::ArrowCursor);
  box.setStyleSheet(QStringLiteral("QMessageBox { border: 2px outset palette(mid); }"));
}

}  // namespace tolvani
