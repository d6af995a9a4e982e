#include "app/saver_app.h"

#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_help.h"
#include "app/daemon_options.h"
#include "app/render_mode.h"
#include "platform/password_check_child.h"
#include "platform/password_services.h"
#include "platform/picture_writer.h"
#include "platform/screen_pixels.h"
#include "platform/unix_signals.h"
#include "platform/x11_host.h"
#include "platform/x11_keymap.h"
#include "preview/preview_window.h"
#include "res/dialog_templates.h"
#include "saver/hosted_show.h"
#include "saver/password_prompt.h"
#include "saver/saver_window.h"
#include "settings/settings.h"
#include "ui/about_dialog.h"
#include "ui/dialog_look.h"

namespace tolvani {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether Qt will find somewhere to show windows; without one it would abort.
bool displayAvailable() {
  return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// Whether Qt would take its Wayland platform.
bool waylandChosen() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty()) return platform.startsWith("wayland");
  return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// The preview and the daemon's window are X11 windows given by their ids.
const char* const kNeedsX11Text =
    "tolvani: %s は X11 のウィンドウに描きます。Wayland では使えません "
    "(X11 のセッションか XWayland で使ってください)。\n";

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
  // The lock's password check, started by the lock itself: no Qt, no display.
  if (argc == 4 && std::strcmp(argv[1], kPasswordCheckSwitch) == 0) {
    // The status is the answer: nothing at exit (a leak check, say) may change it.
    const int answer = runPasswordCheckChild(argv[2], argv[3]);
    std::fflush(nullptr);
    ::_exit(answer);
  }
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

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
                   "使い方: tolvani --render FILE.png [--ticks N] [--size WxH] [--dpi D] "
                   "[--seed S]\n");
      return 2;
    }
    return runRenderMode(*options);
  }

  const DaemonOptions daemon = parseDaemonOptions(args);
  if (daemon.form == DaemonOptions::Form::Bad) {
    std::fprintf(stderr, "tolvani: %s\n", qPrintable(daemon.error));
    std::fprintf(stderr, "使い方は tolvani --help で表示されます。\n");
    return 2;
  }

  const Mode mode = daemon.form == DaemonOptions::Form::Ok ? Mode::Saver : selectMode(argc, argv);
  switch (mode) {
    case Mode::None:
      // An unknown switch ends the run without showing anything.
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

  if (!displayAvailable()) {
    std::fprintf(stderr,
                 "tolvani: 表示できるディスプレイがありません (DISPLAY が設定されていません)。\n"
                 "         画面の代わりに絵を描くには: tolvani --render FILE.png\n");
    return 1;
  }
  const bool daemonForm = daemon.form == DaemonOptions::Form::Ok;
  if ((daemonForm || mode == Mode::Preview) && waylandChosen()) {
    // The window named is an X11 one: XWayland serves it when there is one.
    if (!qEnvironmentVariableIsSet("DISPLAY")) {
      std::fprintf(stderr, kNeedsX11Text, daemonForm ? "-root" : "/p");
      return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  if (mode == Mode::Preview && !daemonForm) {
    // The preview fills a foreign window to its device pixel: Qt's scaling would size the
    // child in rounded logical pixels (152 at a ratio of 1.25 is no whole number of them).
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  // The show and its preview draw without OpenGL.
  if (mode != Mode::Settings && waylandChosen()) withoutWaylandOpenGl();
  // Before Qt connects to the display, which may block: a signal must end the run even then.
  if (mode != Mode::Settings) installTerminationSignals();
  // Qt sees only the program's name: the switches are ours, and a daemon's options must not
  // be taken for Qt's own.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("ScreenSaver"));
  QApplication::setWindowIcon(applicationIcon());
  setUpDialogLook(app);

  const int status = [&] {
    if ((daemonForm || mode == Mode::Preview) && onWayland()) {
      std::fprintf(stderr, kNeedsX11Text, daemonForm ? "-root" : "/p");
      return 1;
    }
    if (daemonForm) return runHosted(daemon);
    switch (mode) {
      case Mode::Saver:
        return runSaver();
      case Mode::Preview:
        return runPreview(atolCompat(argc > 2 ? argv[2] : "0"));
      default:
        return runSettingsDialog();
    }
  }();
  if (onWayland()) {
    // Qt 6.4's Wayland display waits at its end for its event thread, which may sit blocked
    // reading from the compositor: the run would hang after its work is done. The run's
    // files are written and closed by now; only the standard streams need flushing.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

int SaverApp::runSaver() {
  // The status of a saver that was asked to lock and could not; whoever started it must know.
  constexpr int kCannotLock = 3;
  SettingsStore store;
  SystemPasswordServices passwords(
      [](QWidget* owner, const std::function<Verification(const SecretBuffer&)>& check) {
        return runPasswordPrompt(owner, check);
      },
      PamAuthenticator(kPamService, currentUserName()));
  if (passwords.passwordInUse()) {
    setLockedForSignals(true);
    // PAM runs in a child for each check, so that a faulty module cannot open the lock.
    passwords.setCheck(
        [child = PasswordCheckChild(ownExecutable(), kPamService, passwords.pam().user())](
            const SecretBuffer& password) { return child.check(password); });
    // Found out now rather than at the first key: a lock whose check cannot run is no lock.
    std::string reason;
    if (!passwords.start(&reason)) {
      std::fprintf(stderr,
                   "tolvani: PAM のサービス \"%s\" を開始できません (%s)。画面をロックしません。\n",
                   kPamService, reason.c_str());
      return kCannotLock;
    }
    // Keys that make the X server drop the grabs would open the lock from the keyboard.
    if (const std::string actions = grabBreakingActions(); !actions.empty()) {
      std::fprintf(stderr,
                   "tolvani: キーボードの設定に入力の占有を解くキー操作 (%s、XKB の "
                   "grab:break_actions) があります。画面をロックしません。\n",
                   actions.c_str());
      return kCannotLock;
    }
  }
  SaverWindow window(store, builtInSayings(), passwords);
  QObject::connect(&window, &SaverWindow::lockFailed, qApp, [](const QString& message) {
    std::fprintf(stderr, "tolvani: %s\n", message.toUtf8().constData());
    QCoreApplication::exit(kCannotLock);
  });
  if (!window.create()) {
    std::fprintf(stderr, "tolvani: スクリーンセーバーのウィンドウを作成できません。\n");
    return 1;
  }
  QObject::connect(&window, &SaverWindow::windowDestroyed, qApp, [] {
    setLockedForSignals(false);
    QCoreApplication::exit(0);
  });
  quitOnTerminationSignals();
  return QApplication::exec();
}

int SaverApp::runPreview(long handle) {
  PreviewWindow window;
  if (handle <= 0 || !window.create(static_cast<unsigned long>(handle))) {
    std::fprintf(stderr, "tolvani: プレビューのウィンドウ %ld がありません。\n", handle);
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
    std::fprintf(stderr, "tolvani: ウィンドウ 0x%lx に描けません。\n", window);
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
