// The saver's password prompt as it stands over the saver's window, in a process of its own:
// a black frameless window over the primary screen and, owned by it, the prompt, which Qt
// places over its owner. The picture that the lock's prompt child must match. It runs until
// it is ended; its prompt takes no password.
#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <chrono>

#include "platform/auth/pam_auth.h"
#include "saver/password_prompt.h"
#include "ui/dialog_look.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ScreenSaver"));
  tolvani::setUpDialogLook(app);
  QWidget owner(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint);
  QPalette black = owner.palette();
  black.setColor(QPalette::Window, Qt::black);
  owner.setPalette(black);
  owner.setAutoFillBackground(true);
  owner.setGeometry(QGuiApplication::primaryScreen()->geometry());
  owner.show();
  for (;;) {
    tolvani::runPasswordPrompt(
        &owner, [](const tolvani::SecretBuffer&) { return tolvani::Verification::Rejected; },
        std::chrono::hours(1));
  }
}
