// The version box (template 100) and the application's icon (131).
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>

namespace tolvani {

// 32 x 32 pixels, colours of the 16-colour palette: a grey desktop computer with a large
// yellow character on its black screen.
QPixmap applicationIconPixmap();
QIcon applicationIcon();

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

// Runs the version box modally over owner; without an owner, over the active modal dialog
// (in settings mode the settings dialog).
void showAboutBox(QWidget* owner);

}  // namespace tolvani
