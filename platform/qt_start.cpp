/*
 * Gets Qt started: provideRuntimeDir has to run before QtApplication is constructed, as Qt reads
 * the variable while starting. QtArguments, the first base, swaps in onPlatformMessage before
 * QApplication's constructor runs, and QtApplication's body puts the earlier handler back. A fatal
 * message between the two ends the process; others are passed on.
 */
#include "platform/qt_start.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/text/message_language.h"

namespace tolvani {
namespace {

QtMessageHandler previousHandler = nullptr;

void onPlatformMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (previousHandler) previousHandler(type, context, text);
    return;
  }
  // Qt has said which plugins it tried and why each failed, in its warnings before this one.
  std::fputs(localized("tolvani: 画面を表示できません: Qt のプラットフォームをどれも開始できません "
                       "(理由は上の Qt のメッセージのとおり)。Wayland には qt6-wayland のパッケージ"
                       "が、X11 には DISPLAY の X サーバーが要ります。\n",
                       "tolvani: cannot show anything: none of Qt's platforms could start (Qt's "
                       "messages above say why). Wayland needs the package qt6-wayland, X11 an X "
                       "server in DISPLAY.\n"),
             stderr);
  // _Exit flushes no streams and runs no destructors, which could touch the half-built
  // application, so everything is flushed first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

void provideRuntimeDir() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  QByteArray user = qgetenv("USER");
  if (user.isEmpty()) {
    if (const passwd* pw = ::getpwuid(::geteuid())) user = pw->pw_name;
  }
  // The folder Qt itself would fall back to.
  const QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/runtime-" + user;
  // An existing folder is used too; on any other error the variable stays unset and Qt falls back
  // by itself.
  if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return;
  qputenv("XDG_RUNTIME_DIR", dir);
}

namespace detail {

QtArguments::QtArguments(char* programName) : argv{programName, nullptr} {
  previousHandler = qInstallMessageHandler(onPlatformMessage);
}

}  // namespace detail

QtApplication::QtApplication(char* programName)
    : detail::QtArguments(programName), QApplication(argc, argv) {
  // Reached only once a platform has started; later fatal messages go to the earlier handler.
  qInstallMessageHandler(previousHandler);
  previousHandler = nullptr;
  setApplicationName(QStringLiteral("ScreenSaver"));
}

}  // namespace tolvani
