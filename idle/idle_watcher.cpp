#include "idle/idle_watcher.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "idle/idle_source.h"
#include "idle/idle_text.h"
#include "idle/session_bus.h"

extern char** environ;

namespace tolvani {
namespace {

// The saver, started as the same program: what runs is what was installed with the watcher.
class SaverChild {
 public:
  ~SaverChild() {
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  bool running() const { return pid_ > 0; }
  int fd() const { return pidfd_; }

  // Starts tolvani /s under the watcher's own name; false with the reason when it cannot.
  bool start(const char* name, const sigset_t& signals, std::string* reason) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The saver gets the signals the watcher takes through its descriptor back as usual.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = name;
    char saverSwitch[] = "/s";
    char* argv[] = {program.data(), saverSwitch, nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      *reason = std::strerror(error);
      return false;
    }
    pid_ = pid;
    pidfd_ = int(::syscall(SYS_pidfd_open, pid, 0));
    return true;
  }

  // Whether the saver has ended; collects it.
  bool ended() {
    if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) == 0) return false;
    pid_ = 0;
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    return true;
  }

 private:
  pid_t pid_ = 0;
  int pidfd_ = -1;
};

}  // namespace

int runIdleWatcher(int argc, const char* const* argv) {
  const IdleLanguage language = idleLanguage();
  const IdleArguments options = parseIdleArguments(argc - 2, argv + 2);
  if (options.bad) {
    std::fputs(idleMessage(IdleMessage::BadSeconds, language, options.badArgument).c_str(), stderr);
    return 2;
  }

  // The signals that end the watcher arrive as input on a descriptor, between two waits.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&endSignals, s);
  sigprocmask(SIG_BLOCK, &endSignals, nullptr);
  const int signals = ::signalfd(-1, &endSignals, SFD_CLOEXEC);

  std::unique_ptr<SessionBus> bus = SessionBus::open();
  // The compositor's protocol first: a Wayland session may also have an X server (XWayland)
  // whose timer sees only the input of X11 clients.
  std::unique_ptr<IdleSource> source = openWaylandIdle(options.seconds);
  if (!source && bus) source = openGnomeIdle(*bus, options.seconds);
  if (!source) source = openX11Idle(options.seconds);
  if (!source) {
    std::fputs(idleMessage(IdleMessage::NoIdleSource, language).c_str(), stderr);
    return 1;
  }
  if (bus && !bus->hasOwner("org.freedesktop.ScreenSaver")) {
    bus->serveScreenSaver([s = source.get()] { s->simulateActivity(); });
  }

  // A closed bus takes its inhibitors along; GNOME's idle notices, which come through it, too.
  auto goOnWithoutBus = [&] {
    if (source->fd() < 0) {
      std::fputs(idleMessage(IdleMessage::SourceLost, language, source->name()).c_str(), stderr);
      return false;
    }
    bus.reset();
    return true;
  };

  SaverChild saver;
  bool waiting = false;  // idle, and the saver not yet started
  for (;;) {
    source->prepare();
    // Messages that sd-bus read during a call of ours (a reply brings the signals sent before
    // it) are queued inside it, where the wait would not see them: handled, they make the
    // wait a look only.
    int handled = bus ? bus->process() : 0;
    if (handled < 0 && !goOnWithoutBus()) return 1;
    std::vector<pollfd> fds = {{signals, POLLIN, 0},
                               {source->fd(), POLLIN, 0},
                               {bus ? bus->fd() : -1, short(bus ? bus->events() : 0), 0},
                               {saver.fd(), POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), handled > 0 ? 0 : -1) < 0 && errno != EINTR) {
      std::fputs(idleMessage(IdleMessage::SourceLost, language, std::strerror(errno)).c_str(),
                 stderr);
      return 1;
    }
    if (fds[0].revents) return 0;
    if (bus && bus->process() < 0 && !goOnWithoutBus()) return 1;
    if (!source->process(fds[1].revents != 0)) {
      std::fputs(idleMessage(IdleMessage::SourceLost, language, source->name()).c_str(), stderr);
      return 1;
    }
    if (saver.running() && saver.ended()) {
      source->saverEnded();
      if (bus) bus->setSaverActive(false);
    }

    // A notice that came while the saver ran is not a new idle time: the saver may have
    // failed or been killed with the session still idle, and would be started again at once.
    if (source->takeIdle() && !saver.running()) waiting = true;
    if (!source->idle()) waiting = false;
    if (!waiting || saver.running()) continue;
    if (bus && bus->inhibited()) {
      // Held off, and the desktop's own saver with it; the watcher looks again when the
      // inhibitors change or the next idle notice comes.
      source->simulateActivity();
      continue;
    }
    waiting = false;
    source->saverStarting();
    std::string reason;
    if (!saver.start(argv[0], endSignals, &reason)) {
      std::fputs(idleMessage(IdleMessage::CannotStart, language, reason).c_str(), stderr);
      continue;
    }
    if (bus) bus->setSaverActive(true);
  }
}

}  // namespace tolvani
