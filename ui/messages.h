// The program's message boxes: the application's title as caption and an OK button.
#pragma once

#include <QMessageBox>
#include <QString>

namespace tolvani {

void showMessage(QWidget* owner, const QString& text,
                 QMessageBox::Icon icon = QMessageBox::Warning);

}  // namespace tolvani
