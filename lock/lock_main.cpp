// tolvani-lock: the process that holds a locked screen, and nothing else. The program execs it
// in place of itself (tolvani /s with the password flag set, on X11), so it keeps that
// process's id, and runs the program again for everything that needs a toolkit or PAM: the
// probe that PAM can start, the show in the cover, the password prompt. Only a prompt that says
// "accepted" and then exits with 0 ends the lock; any other end of any child leaves the screen
// covered and the input grabbed.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "lock/child_supervisor.h"
#include "lock/keymap_check.h"
#include "lock/lock_screen.h"
#include "lock/prompt_link.h"
#include "platform/auth/pam_auth.h"
#include "platform/auth/password_check_child.h"
#include "platform/text/message_language.h"
#include "platform/x11/xcb_helpers.h"

namespace tolvani {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The status of a saver that was asked to lock and could not; whoever started it must know.
constexpr int kCannotLock = 3;
constexpr unsigned kStartSeconds = 30;
// How long the grabs are tried for while another client holds them.
constexpr auto kGrabLimit = 5s;
constexpr auto kGrabRetry = 100ms;
// What the lock checks on its own, for what X may not report: soon after anything happened
// (where the overlay window stands among the root's windows is one such thing), and now and
// then.
constexpr auto kCheckInterval = 500ms;
constexpr auto kFollowUpCheck = 30ms;
// A show that keeps dying is not started more often than this.
constexpr auto kShowRestartPause = 1s;
// A prompt that leaves an input line unanswered this long, once it is up, is hung.
constexpr auto kAckLimit = 3s;
// A prompt that has not shown its window this long after its start is hung: a toolkit's
// start may take seconds on a loaded machine, so the lines wait for it uncounted till then.
constexpr auto kPromptStartLimit = 20s;
// How long PAM may take to start in the probe.
constexpr auto kProbeLimit = 20s;
// How long a signal leaves the loop to end the run before the alarm ends it.
constexpr unsigned kGraceSeconds = 2;

// Where the lock is: taking the input, locked with no prompt, a prompt up, the prompt said
// the password is right (its exit with 0 ends the lock), over.
enum class State { Grabbing, Locked, Prompting, Accepted, Unlocked };

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t starting = 1;
const char* startStuckText = nullptr;

void onAlarm(int) {
  if (!pendingSignal && starting) {
    if (::write(STDERR_FILENO, startStuckText, std::strlen(startStuckText)) < 0) {
      // The status says it all the same.
    }
    ::_exit(kCannotLock);
  }
  ::_exit(128 + pendingSignal);
}

// From the first moment the lock counts as locked: a signal never says "unlocked" (0).
void onSignal(int signalNumber) {
  if (pendingSignal) ::_exit(128 + signalNumber);
  pendingSignal = signalNumber;
  const char byte = char(signalNumber);
  if (::write(signalPipe[1], &byte, 1) != 1) ::_exit(128 + signalNumber);
  // The loop may sit in a call to an X server that does not answer.
  ::alarm(kGraceSeconds);
}

void handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGALRM}) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

void say(const char* ja, const char* en) { std::fputs(localized(ja, en), stderr); }

std::string userName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_name) {
    return {};
  }
  return found->pw_name;
}

std::string grabReason(int status) {
  switch (status) {
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
      return localized("ほかのプログラムが占有しています", "another program holds it");
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
      return localized("ウィンドウが表示されません", "the window is not shown");
    case XCB_GRAB_STATUS_FROZEN:
      return localized("入力が凍結されています", "the input is frozen");
    default:
      return localized("X サーバーが応じません", "the X server does not answer");
  }
}

// Reads what is there on a non-blocking descriptor; false at its end or on an error.
bool readSome(int fd, std::string& into, std::size_t limit) {
  char chunk[256];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      if (into.size() < limit) into.append(chunk, std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

class Lock {
 public:
  explicit Lock(std::string program) : program_(std::move(program)) {}
  int run();

 private:
  bool probePam();
  bool takeInput();
  int loop();
  void onInput(const InputEvent& event);
  void startPrompt();
  void endPrompt();
  void onPromptAnswers();
  void onPromptEnded();
  void startShow();
  void readX();
  void checkKeymap();
  int pollTimeout(Clock::time_point now) const;

  std::string program_;
  xcb::Connection connection_;
  xcb_connection_t* c_ = nullptr;
  LockScreen* screen_ = nullptr;
  State state_ = State::Grabbing;
  ChildSupervisor show_;
  std::optional<Clock::time_point> showDue_;
  Clock::time_point showStarted_{};
  ChildSupervisor prompt_;
  Pipe toPrompt_;
  Pipe fromPrompt_;
  std::string answers_;
  std::deque<Clock::time_point> unacknowledged_;
  // Whether the prompt has shown its window; the lines written before, not yet answered.
  bool promptUp_ = false;
  std::size_t waitingForUp_ = 0;
  bool xGone_ = false;
  Clock::time_point nextCheck_{};
  int xkbEvent_ = -1;
  bool keymapChanged_ = false;
  // The grab-breaking actions last reported, so that each new set is said once.
  std::string breakingActions_;
};

bool Lock::probePam() {
  Pipe answer;
  if (!answer.open()) return false;
  ChildSupervisor probe;
  ChildSupervisor::Launch launch;
  launch.argv = {program_, kPamProbeSwitch, kPamService, userName()};
  launch.descriptors = {{kCheckAnswerFd, answer.write}};
  const bool started = probe.start(launch);
  ::close(answer.write);
  answer.write = -1;
  std::string said;
  std::optional<int> status;
  if (started) {
    probe.setDeadline(kProbeLimit);
    bool open = true;
    while (!status) {
      pollfd fds[2] = {{probe.pidfd(), POLLIN, 0}, {answer.read, POLLIN, 0}};
      const int n = ::poll(fds, open ? 2 : 1, probe.millisecondsLeft());
      if (n < 0 && errno == EINTR) continue;
      if (pendingSignal) ::_exit(128 + pendingSignal);
      if (open && fds[1].revents) open = readSome(answer.read, said, 256);
      if (fds[0].revents) status = probe.reap();
      if (!status && probe.overdue()) break;
    }
    if (open) readSome(answer.read, said, 256);
  }
  answer.close();
  if (status && exitedWith(*status, 0) && said == kPamStartedAnswer) return true;
  const std::string reason = status && !said.empty() && said.size() <= 200
                                 ? said
                                 : std::string("the program that starts PAM gave no answer");
  std::fprintf(stderr,
               localized("tolvani: PAM のサービス \"%s\" を開始できません (%s)。"
                         "画面をロックしません。\n",
                         "tolvani: cannot start the PAM service \"%s\" (%s). The screen is "
                         "not locked.\n"),
               kPamService, reason.c_str());
  return false;
}

void Lock::readX() {
  while (const auto event = screen_->nextEvent()) {
    if (keymapChanged(event.get(), xkbEvent_)) keymapChanged_ = true;
    if (const auto input = screen_->handle(event.get())) onInput(*input);
    // Each answer goes out at once: under a flood of events this loop does not end, and what
    // it answered would wait in xcb's buffer while the screen stays open.
    xcb_flush(c_);
  }
  xcb_flush(c_);
  if (xcb_connection_has_error(c_)) xGone_ = true;
}

void Lock::checkKeymap() {
  keymapChanged_ = false;
  const std::string actions = grabBreakingActions(c_);
  if (actions.empty() || actions == breakingActions_) {
    breakingActions_ = actions;
    return;
  }
  breakingActions_ = actions;
  // Too late to refuse: the lock holds on, takes back grabs that such a key drops, and says so.
  std::fprintf(stderr,
               localized("tolvani: キーボードの設定が変わり、入力の占有を解くキー操作 (%s、XKB の "
                         "grab:break_actions) が加わりました。画面はロックしたままです。\n",
                         "tolvani: the keyboard map changed and now has keys that break grabs "
                         "(%s, XKB's grab:break_actions). The screen stays locked.\n"),
               actions.c_str());
}

bool Lock::takeInput() {
  const auto until = Clock::now() + kGrabLimit;
  for (;;) {
    readX();
    if (xGone_) return false;
    if (screen_->needsCheck()) screen_->check();
    if (screen_->grab()) return true;
    if (Clock::now() >= until) break;
    pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    ::poll(fds, 2, int(std::chrono::milliseconds(kGrabRetry).count()));
    if (pendingSignal) ::_exit(128 + pendingSignal);
  }
  const bool keyboard = screen_->keyboardStatus() == XCB_GRAB_STATUS_SUCCESS;
  const bool pointer = screen_->pointerStatus() == XCB_GRAB_STATUS_SUCCESS;
  const char* what = !keyboard && !pointer
                         ? localized("キーボードとマウス", "the keyboard and the mouse")
                     : !keyboard ? localized("キーボード", "the keyboard")
                                 : localized("マウス", "the mouse");
  const int status = !keyboard ? screen_->keyboardStatus() : screen_->pointerStatus();
  std::fprintf(stderr,
               localized("tolvani: %sを占有できません (%s)。画面をロックしません。\n",
                         "tolvani: cannot grab %s (%s). The screen is not locked.\n"),
               what, grabReason(status).c_str());
  return false;
}

void Lock::startShow() {
  showDue_.reset();
  const std::string id = std::to_string(screen_->showWindow());
  ChildSupervisor::Launch launch;
  launch.argv = {program_, "-root", "-window-id", id};
  launch.environment = {"XSCREENSAVER_WINDOW=" + id};
  showStarted_ = Clock::now();
  show_.start(launch);
  screen_->setShow(show_.pid());
}

void Lock::onInput(const InputEvent& event) {
  if (state_ == State::Grabbing || state_ == State::Unlocked) return;
  if (state_ == State::Locked) {
    // As the saver ends: a key, one of the three buttons, the pointer away from where it was.
    const bool wakes =
        event.kind == InputKind::KeyPress ||
        (event.kind == InputKind::ButtonPress && event.detail >= 1 && event.detail <= 3) ||
        (event.kind == InputKind::Motion && !screen_->atHome(event.rootX, event.rootY));
    if (!wakes) return;
    startPrompt();
    if (state_ != State::Prompting) return;
  }
  if (toPrompt_.write < 0) return;
  std::string line = inputLine(event);
  // A full pipe drops the event: the lock never waits for its prompt.
  if (::write(toPrompt_.write, line.data(), line.size()) == ssize_t(line.size())) {
    if (promptUp_) {
      unacknowledged_.push_back(Clock::now());
    } else {
      ++waitingForUp_;
    }
  }
  // The keys typed are the password.
  ::explicit_bzero(line.data(), line.size());
}

void Lock::startPrompt() {
  if (!toPrompt_.open() || !fromPrompt_.open()) {
    toPrompt_.close();
    fromPrompt_.close();
    return;
  }
  ChildSupervisor::Launch launch;
  launch.argv = {program_, kLockPromptSwitch, std::to_string(screen_->promptParent())};
  launch.descriptors = {{kPromptInputFd, toPrompt_.read}, {kPromptAnswerFd, fromPrompt_.write}};
  const bool started = prompt_.start(launch);
  ::close(toPrompt_.read);
  ::close(fromPrompt_.write);
  toPrompt_.read = fromPrompt_.write = -1;
  if (!started) {
    endPrompt();
    return;
  }
  screen_->setPrompt(prompt_.pid());
  prompt_.setDeadline(kPromptStartLimit);
  answers_.clear();
  unacknowledged_.clear();
  promptUp_ = false;
  waitingForUp_ = 0;
  state_ = State::Prompting;
}

void Lock::endPrompt() {
  prompt_.kill();
  toPrompt_.close();
  fromPrompt_.close();
  answers_.clear();
  unacknowledged_.clear();
  promptUp_ = false;
  waitingForUp_ = 0;
  screen_->clearPrompt();
  state_ = State::Locked;
  // The next move counts from where the pointer was when the lock began.
  screen_->warpPointerHome();
}

void Lock::onPromptAnswers() {
  const bool open = readSome(fromPrompt_.read, answers_, 4 * kPromptLineLimit);
  for (std::size_t end; (end = answers_.find('\n')) != std::string::npos;) {
    const PromptAnswer answer = parsePromptAnswer(std::string_view(answers_).substr(0, end));
    answers_.erase(0, end + 1);
    using Kind = PromptAnswer::Kind;
    switch (answer.kind) {
      case Kind::Window:
        screen_->setPromptWindow(answer.window);
        if (!promptUp_) {
          // Up: from now on each line must be answered in time.
          promptUp_ = true;
          prompt_.clearDeadline();
          unacknowledged_.insert(unacknowledged_.end(), waitingForUp_, Clock::now());
          waitingForUp_ = 0;
        }
        break;
      case Kind::Ack:
        if (!unacknowledged_.empty()) {
          unacknowledged_.pop_front();
        } else if (waitingForUp_ > 0) {
          --waitingForUp_;
        }
        break;
      case Kind::Accepted:
        if (state_ == State::Prompting) state_ = State::Accepted;
        break;
      case Kind::Closed:
        break;
      case Kind::Garbage:
        // A prompt that says what no prompt says is not trusted with anything more.
        endPrompt();
        return;
    }
  }
  if (answers_.size() > kPromptLineLimit) {
    endPrompt();
    return;
  }
  if (!open) {
    ::close(fromPrompt_.read);
    fromPrompt_.read = -1;
  }
}

void Lock::onPromptEnded() {
  if (fromPrompt_.read >= 0) onPromptAnswers();
  if (!prompt_.running()) return;
  const std::optional<int> status = prompt_.reap();
  if (!status) return;
  if (state_ == State::Accepted && exitedWith(*status, 0)) {
    state_ = State::Unlocked;
    return;
  }
  endPrompt();
}

int Lock::pollTimeout(Clock::time_point now) const {
  auto ms = [](Clock::duration d) {
    return int(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(d).count()));
  };
  int timeout = ms(nextCheck_ - now);
  if (!screen_->grabbed()) timeout = std::min(timeout, ms(kGrabRetry));
  if (showDue_) timeout = std::min(timeout, ms(*showDue_ - now));
  if (!unacknowledged_.empty())
    timeout = std::min(timeout, ms(unacknowledged_.front() + kAckLimit - now));
  if (prompt_.running() && prompt_.millisecondsLeft(now) >= 0)
    timeout = std::min(timeout, prompt_.millisecondsLeft(now));
  return timeout;
}

int Lock::loop() {
  state_ = State::Locked;
  startShow();
  nextCheck_ = Clock::now() + kCheckInterval;
  auto& nextCheck = nextCheck_;
  for (;;) {
    const auto now = Clock::now();
    pollfd fds[5] = {{xcb_get_file_descriptor(c_), POLLIN, 0},
                     {signalPipe[0], POLLIN, 0},
                     {show_.pidfd(), POLLIN, 0},
                     {prompt_.pidfd(), POLLIN, 0},
                     {fromPrompt_.read, POLLIN, 0}};
    const int n = ::poll(fds, 5, pollTimeout(now));
    if (n < 0 && errno != EINTR) return 1;
    if (pendingSignal) return 128 + pendingSignal;
    readX();
    if (xGone_) {
      say("tolvani: X サーバーとの接続が切れました。\n", "tolvani: the X server is gone.\n");
      return 1;
    }
    if (keymapChanged_) checkKeymap();
    if (fds[4].fd >= 0 && fds[4].revents) onPromptAnswers();
    if (fds[3].fd >= 0 && fds[3].revents) onPromptEnded();
    if (state_ == State::Unlocked) {
      // Accepted, and the prompt exited with 0: the lock is over.
      show_.kill();
      screen_->release();
      return 0;
    }
    if (fds[2].fd >= 0 && fds[2].revents && show_.reap()) {
      // Black until the next show draws.
      screen_->clearShow();
    }
    const auto after = Clock::now();
    if ((!unacknowledged_.empty() && after >= unacknowledged_.front() + kAckLimit) ||
        (prompt_.running() && prompt_.overdue(after))) {
      endPrompt();
    }
    if (screen_->needsCheck()) {
      screen_->check();
      nextCheck = std::min(nextCheck, after + kFollowUpCheck);
    } else if (after >= nextCheck || !screen_->grabbed()) {
      nextCheck = after + kCheckInterval;
      screen_->check();
    }
    if (screen_->takePromptWindowLost() && state_ != State::Locked) endPrompt();
    if (screen_->takeShowRemade()) show_.kill();
    if (!show_.running() && !showDue_) showDue_ = std::max(after, showStarted_ + kShowRestartPause);
    if (showDue_ && Clock::now() >= *showDue_) startShow();
  }
}

int Lock::run() {
  connection_ = xcb::connect();
  c_ = connection_.get();
  if (!c_) {
    say("tolvani: X サーバーに接続できません。画面をロックしません。\n",
        "tolvani: cannot connect to the X server. The screen is not locked.\n");
    return kCannotLock;
  }
  ::fcntl(xcb_get_file_descriptor(c_), F_SETFD, FD_CLOEXEC);
  // Keys that make the X server drop the grabs would open the lock from the keyboard.
  if (const std::string actions = grabBreakingActions(c_); !actions.empty()) {
    std::fprintf(stderr,
                 localized("tolvani: キーボードの設定に入力の占有を解くキー操作 (%s、XKB の "
                           "grab:break_actions) があります。画面をロックしません。\n",
                           "tolvani: the keyboard map has keys that break grabs (%s, XKB's "
                           "grab:break_actions). The screen is not locked.\n"),
                 actions.c_str());
    return kCannotLock;
  }
  // A map changed from now on is looked at again; looked at once more at the start of the
  // loop, for a change between the look above and this.
  xkbEvent_ = watchKeymap(c_);
  keymapChanged_ = true;
  // Found out now rather than at the first key: a lock whose check cannot run is no lock.
  if (!probePam()) return kCannotLock;
  LockScreen screen(c_);
  screen_ = &screen;
  screen.cover();
  if (!takeInput()) return kCannotLock;
  screen.holdGrabs();
  screen.notePointerHome();
  starting = 0;
  ::alarm(0);
  return loop();
}

}  // namespace
}  // namespace tolvani

int main(int argc, char** argv) {
  using namespace tolvani;
  // Nothing of the lock may end up in a core file or be read by a debugger of the same user.
  ::prctl(PR_SET_DUMPABLE, 0);
  startStuckText =
      localized("tolvani: 30 秒たってもロックの準備が終わりません。画面をロックしません。\n",
                "tolvani: the lock is not ready after 30 seconds. The screen is not locked.\n");
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return kCannotLock;
  handle(SIGALRM, onAlarm);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) handle(s, onSignal);
  // A prompt gone before its pipe is written to must not end the lock.
  ::signal(SIGPIPE, SIG_IGN);
  ::alarm(kStartSeconds);
  if (argc != 2 || argv[1][0] != '/') {
    std::fputs(localized("使い方: tolvani-lock /path/to/tolvani\n",
                         "Usage: tolvani-lock /path/to/tolvani\n"),
               stderr);
    return kCannotLock;
  }
  int status = 0;
  {
    // Its end kills what it started: a show that is stopped would not act on a parent's death.
    Lock lock(argv[1]);
    status = lock.run();
  }
  std::fflush(nullptr);
  ::_exit(status);
}
