/*
 * Builds the version box from its dialog template and makes the application's icon from
 * compiled-in XPM data.
 */
#include "ui/about_dialog.h"

#include <QApplication>
#include <QPushButton>

#include "ui/dialog_builder.h"

namespace {
#include "res/app_icon.xpm"
}  // namespace

namespace tolvani {

QPixmap applicationIconPixmap() { return QPixmap(kAppIconXpm); }

QIcon applicationIcon() { return QIcon(applicationIconPixmap()); }

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  buildFromTemplate(this, res::kAboutTemplate);
  // The template must be built first, since the button is looked up by id.
  connect(control<QPushButton>(this, res::kIdOk), &QPushButton::clicked, this, &QDialog::accept);
}

void showAboutBox(QWidget* owner) {
  if (!owner) owner = QApplication::activeModalWidget();
  // If this is null too, the box opens without a parent.
  if (!owner) owner = QApplication::activeWindow();
  AboutDialog box(owner);
  box.exec();
}

}  // namespace tolvani
