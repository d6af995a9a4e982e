#include "app/saver_app.h"

#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_help.h"
#include "app/daemon_options.h"
#include "app/lock_prompt.h"
#include "app/render_mode.h"
#include "platform/auth/password_check_child.h"
#include "platform/auth/password_services.h"
#include "platform/picture_writer.h"
#include "platform/qt_start.h"
#include "platform/screen_pixels.h"
#include "platform/session/display_session.h"
#include "platform/text/font_faces.h"
#include "platform/text/message_language.h"
#include "platform/unix_signals.h"
#include "platform/x11/host_window.h"
#include "preview/preview_window.h"
#include "res/dialog_templates.h"
#include "saver/hosted_show.h"
#include "saver/password_prompt.h"
#include "saver/saver_window.h"
#include "settings/settings.h"
#include "ui/about_dialog.h"
#include "ui/dialog_look.h"
#include "ui/messages.h"

namespace tolvani {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The status of a saver that was asked to lock and could not; whoever started it must know.
constexpr int kCannotLock = 3;

// The lock's program in an installed tree, from the program's folder.
constexpr char kInstalledLockPath[] = TOLVANI_INSTALLED_LOCK;

// Where the lock's program is: beside this one in the build, in the private folder of the
// install.
std::string lockProgram() {
  const std::string self = ownExecutable();
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  for (const std::string& candidate : {dir + "tolvani-lock", dir + kInstalledLockPath}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs the lock in this process's place; returns only when it cannot.
int execLock() {
  if (!SessionEnvironment::current().canLock()) {
    std::fputs(cannotLockText(), stderr);
    return kCannotLock;
  }
  const std::string self = ownExecutable();
  const std::string lock = lockProgram();
  if (!self.empty() && !lock.empty()) {
    std::fflush(nullptr);
    char* argv[] = {const_cast<char*>(lock.c_str()), const_cast<char*>(self.c_str()), nullptr};
    ::execv(argv[0], argv);
  }
  std::fputs(localized("tolvani: ロックのプログラム (tolvani-lock) を起動できません。"
                       "画面をロックしません。\n",
                       "tolvani: cannot start the lock's program (tolvani-lock). The screen "
                       "is not locked.\n"),
             stderr);
  return kCannotLock;
}

// The packages that bring the faces the show and the dialogs ask for.
constexpr const char* kJapaneseFontPackages = "fonts-ipafont-gothic fonts-ipafont-mincho";

}  // namespace

long atolCompat(const char* text) {
  if (!text) return 0;
  while (isSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  std::uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10u + std::uint32_t(*text++ - '0');
  const std::int32_t result = std::int32_t(negative ? 0u - value : value);
  return long(result);
}

bool SaverApp::matchSwitch(const char* argument, const char* letter) {
  if (*argument == '-' || *argument == '/') ++argument;
  return *argument == *letter;
}

SaverApp::Mode SaverApp::selectMode(int argc, const char* const* argv) {
  if (argc == 1) return Mode::Saver;
  if (matchSwitch(argv[1], "s")) return Mode::Saver;
  if (matchSwitch(argv[1], "c")) return Mode::Settings;
  if (matchSwitch(argv[1], "p")) return Mode::Preview;
  if (matchSwitch(argv[1], "a")) return Mode::PasswordChange;
  return Mode::None;
}

int SaverApp::run(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kLockPromptSwitch) == 0) return runLockPrompt(argc, argv);
  // The lock's password check, started by the lock itself: no Qt, no display.
  if (argc == 4 && (std::strcmp(argv[1], kPasswordCheckSwitch) == 0 ||
                    std::strcmp(argv[1], kPamProbeSwitch) == 0)) {
    // The status is the answer: nothing at exit (a leak check, say) may change it.
    const int answer = std::strcmp(argv[1], kPasswordCheckSwitch) == 0
                           ? runPasswordCheckChild(argv[2], argv[3])
                           : runPamProbeChild(argv[2], argv[3]);
    std::fflush(nullptr);
    ::_exit(answer);
  }
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  // Before any Qt application object, the render mode's included.
  provideRuntimeDir();

  // Before the switch rule, which would take "-h" for nothing and "--version" for nothing.
  if (!args.isEmpty() && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (!args.isEmpty() && args[0] == QLatin1String("--version")) {
    std::fputs(versionText().c_str(), stdout);
    return 0;
  }

  if (!args.isEmpty() && args[0] == QLatin1String("--render")) {
    QString error;
    const auto options = parseRenderOptions(args, &error);
    if (!options) {
      std::fprintf(stderr, "tolvani: %s\n", qPrintable(error));
      std::fprintf(stderr,
                   "%s tolvani --render FILE.png [--ticks N] [--size WxH] [--dpi D] "
                   "[--seed S]\n",
                   localized("使い方:", "Usage:"));
      return 2;
    }
    return runRenderMode(*options);
  }

  const DaemonOptions daemon = parseDaemonOptions(args);
  if (daemon.form == DaemonOptions::Form::Bad) {
    std::fprintf(stderr, "tolvani: %s\n", qPrintable(daemon.error));
    std::fputs(localized("使い方は tolvani --help で表示されます。\n",
                         "tolvani --help shows the usage.\n"),
               stderr);
    return 2;
  }

  const Mode mode = daemon.form == DaemonOptions::Form::Ok ? Mode::Saver : selectMode(argc, argv);
  switch (mode) {
    case Mode::None:
      // An unknown switch ends the run without showing anything, as a host that passes
      // switches of its own expects; the user at a terminal is told.
      std::fprintf(stderr,
                   localized("tolvani: 不明なスイッチです: %s (スイッチは tolvani --help で"
                             "表示されます)\n",
                             "tolvani: unknown switch: %s (tolvani --help lists the switches)\n"),
                   argv[1]);
      return 0;
    case Mode::PasswordChange:
      // There is no password-change service here: the user's password is changed with the
      // system's own tools.
      return 0;
    case Mode::Saver:
    case Mode::Settings:
    case Mode::Preview:
      break;
  }

  if (!SessionEnvironment::current().anyDisplay()) {
    std::fputs(
        localized("tolvani: 表示できるディスプレイがありません (DISPLAY が設定されていません)。\n"
                  "         画面の代わりに絵を描くには: tolvani --render FILE.png\n",
                  "tolvani: no display to show anything on (DISPLAY is not set).\n"
                  "         To draw a picture instead: tolvani --render FILE.png\n"),
        stderr);
    return 1;
  }
  const bool daemonForm = daemon.form == DaemonOptions::Form::Ok;
  // The preview and the daemon's window are X11 windows given by their ids.
  const SessionUse use = daemonForm || mode == Mode::Preview ? SessionUse::X11Window
                         : mode == Mode::Settings            ? SessionUse::Dialogs
                                                             : SessionUse::Show;
  const SessionStart start = chooseSessionStart(SessionEnvironment::current(), use);
  if (start.refused) {
    std::fprintf(stderr, needsX11Text(), daemonForm ? "-root" : "/p");
    return 1;
  }
  if (mode == Mode::Preview && !daemonForm) {
    // The preview fills a foreign window to its device pixel: Qt's scaling would size the
    // child in rounded logical pixels (152 at a ratio of 1.25 is no whole number of them).
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  applySessionStart(start);
  // Before Qt connects to the display, which may block: a signal must end the run even then.
  if (mode != Mode::Settings) installTerminationSignals();
  if (mode == Mode::Saver && !daemonForm && systemPasswordFlagSet()) {
    // The lock is a small program of its own, without Qt or PAM; it takes this process's
    // place, so that whoever started the saver waits for the lock.
    return execLock();
  }
  QtApplication app(argv[0]);
  QApplication::setWindowIcon(applicationIcon());
  setUpDialogLook(app);
  const bool japaneseFont = japaneseFontPresent();
  if (!japaneseFont) {
    // Every character would be an empty box, and nothing would say why.
    std::fprintf(stderr,
                 localized("tolvani: 日本語のフォントがありません。文字は四角で表示されます。"
                           "入れるには: sudo apt install %s\n",
                           "tolvani: no Japanese font is installed: the text shows as empty "
                           "boxes. To install one: sudo apt install %s\n"),
                 kJapaneseFontPackages);
  }

  const DisplaySession session = DisplaySession::current();
  const int status = [&] {
    if (use == SessionUse::X11Window && session.refusesX11Windows()) {
      std::fprintf(stderr, needsX11Text(), daemonForm ? "-root" : "/p");
      return 1;
    }
    if (daemonForm) return runHosted(daemon);
    switch (mode) {
      case Mode::Saver:
        return runSaver();
      case Mode::Preview:
        return runPreview(atolCompat(argc > 2 ? argv[2] : "0"));
      default:
        if (!japaneseFont) {
          // Without the font the Japanese lines are boxes too: an English line says the same.
          showMessage(nullptr, QStringLiteral("日本語のフォントが見つかりません。文字は四角で"
                                              "表示されます。次のパッケージを入れてください。\n"
                                              "No Japanese font is installed. Install:\n\n"
                                              "sudo apt install %1")
                                   .arg(QLatin1String(kJapaneseFontPackages)));
        }
        return runSettingsDialog();
    }
  }();
  return session.endRun(status);
}

int SaverApp::runSaver() {
  SettingsStore store;
  // A locked screen never gets here: the lock's own program runs it (execLock).
  SystemPasswordServices passwords(
      [](QWidget* owner, const std::function<Verification(const SecretBuffer&)>& check) {
        return runPasswordPrompt(owner, check);
      },
      PamAuthenticator(kPamService, currentUserName()));
  SaverWindow window(store, builtInSayings(), passwords);
  if (!window.create()) {
    std::fputs(localized("tolvani: スクリーンセーバーのウィンドウを作成できません。\n",
                         "tolvani: cannot create the saver's window.\n"),
               stderr);
    return 1;
  }
  QObject::connect(&window, &SaverWindow::windowDestroyed, qApp, [] { QCoreApplication::exit(0); });
  quitOnTerminationSignals();
  return QApplication::exec();
}

int SaverApp::runPreview(long handle) {
  PreviewWindow window;
  if (handle <= 0 || !window.create(static_cast<unsigned long>(handle))) {
    std::fprintf(stderr,
                 localized("tolvani: プレビューのウィンドウ %ld がありません。\n",
                           "tolvani: there is no preview window %ld.\n"),
                 handle);
    return 1;
  }
  QObject::connect(&window, &PreviewWindow::hostDestroyed, qApp, [] { QCoreApplication::exit(0); });
  quitOnTerminationSignals();
  return QApplication::exec();
}

int SaverApp::runHosted(const DaemonOptions& options) {
  const unsigned long window =
      chooseDaemonWindow(options, qEnvironmentVariable("XSCREENSAVER_WINDOW"), x11RootWindow());
  SettingsStore store;
  applyDaemonOverrides(options, store);
  HostedShow show(store, builtInSayings(), deviceDpi(QGuiApplication::primaryScreen()));
  if (window == 0 || !show.start(window)) {
    std::fprintf(stderr,
                 localized("tolvani: ウィンドウ 0x%lx に描けません。\n",
                           "tolvani: cannot draw into the window 0x%lx.\n"),
                 window);
    return 1;
  }
  QObject::connect(&show, &HostedShow::hostDestroyed, qApp, [] { QCoreApplication::exit(0); });
  quitOnTerminationSignals();
  return QApplication::exec();
}

int SaverApp::runSettingsDialog() {
  SettingsStore store;
  tolvani::runSettingsDialog(store, this);
  return 0;
}

void SaverApp::showAboutBox() { tolvani::showAboutBox(nullptr); }

bool SaverApp::onCommand(int commandId, QWidget* source) {
  if (commandId != res::kAboutCommand) return false;
  tolvani::showAboutBox(source);
  return true;
}

}  // namespace tolvani
