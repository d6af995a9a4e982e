/*
 * Blocks in a modal box until the user closes it, showing the text literally, without markup.
 */
#include "ui/messages.h"

#include "res/dialog_templates.h"

namespace tolvani {

void showMessage(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, QString::fromUtf16(res::kAppTitle), text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace tolvani
