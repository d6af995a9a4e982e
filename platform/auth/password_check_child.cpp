#include "platform/auth/password_check_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "lock/child_supervisor.h"
#include "platform/auth/secret_buffer.h"
#include "platform/files/safe_file.h"

namespace tolvani {
namespace {

// Answers no library exits with by accident: 1 and 2 are what most of them, and the
// sanitizers, end a process with.
constexpr int kAccepted = 0;
constexpr int kRejected = 10;
constexpr int kFailed = 11;

// "Right" is said in so many words on a descriptor of its own: a module that ends the process
// with 0 says nothing, and a bare status 0 is no answer.
constexpr int kAnswerFd = kCheckAnswerFd;
constexpr char kAcceptedAnswer[] = "tolvani-check: accepted\n";
constexpr const char (&kStartedAnswer)[sizeof kPamStartedAnswer] = kPamStartedAnswer;
// The longest reason a probe gives for a PAM that does not start.
constexpr std::size_t kMaxReason = 200;

// A module that calls exit() itself answers nothing: the check has failed. The real answer
// leaves by _exit, past this.
void exitedEarly() { ::_exit(kFailed); }

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return true;
}

}  // namespace

int runPasswordCheckChild(const char* service, const char* user) {
  // The password must not end up in a core file, nor be read by a debugger of the same user.
  ::prctl(PR_SET_DUMPABLE, 0);
  std::atexit(exitedEarly);
  SecretBuffer password;
  char chunk[64];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!password.appendBytes(chunk, std::size_t(n))) {
      wipeMemory(chunk, sizeof chunk);
      return kFailed;
    }
  }
  wipeMemory(chunk, sizeof chunk);
  ::close(STDIN_FILENO);
  PamAuthenticator pam(service, user);
  // Nothing else runs here: PAM's failure delay is simply slept.
  pam.waitFailDelay = [](std::chrono::microseconds d) { std::this_thread::sleep_for(d); };
  switch (pam.check(password)) {
    case Verification::Accepted: {
      password.clear();
      const std::size_t size = sizeof kAcceptedAnswer - 1;
      if (::write(kAnswerFd, kAcceptedAnswer, size) != ssize_t(size)) return kFailed;
      return kAccepted;
    }
    case Verification::Rejected:
      return kRejected;
    case Verification::Failed:
      break;
  }
  return kFailed;
}

int runPamProbeChild(const char* service, const char* user) {
  std::atexit(exitedEarly);
  std::string error;
  if (PamAuthenticator(service, user).probe(&error)) {
    const std::size_t size = sizeof kStartedAnswer - 1;
    return ::write(kAnswerFd, kStartedAnswer, size) == ssize_t(size) ? kAccepted : kFailed;
  }
  error.resize(std::min(error.size(), kMaxReason));
  if (::write(kAnswerFd, error.data(), error.size()) < 0) return kFailed;
  return kFailed;
}

std::string ownExecutable() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), std::size_t(n)) : std::string();
}

PasswordCheckChild::PasswordCheckChild(std::string program, std::string service, std::string user,
                                       std::chrono::milliseconds limit)
    : program_(std::move(program)),
      service_(std::move(service)),
      user_(std::move(user)),
      limit_(limit) {}

PasswordCheckChild::Outcome PasswordCheckChild::runChild(const char* mode, const char* input,
                                                         std::size_t inputSize,
                                                         std::size_t maxAnswer) const {
  Outcome outcome;
  if (program_.empty()) return outcome;
  UniqueFd toChildRead, toChildWrite, answerRead, answerWrite;
  if (!makePipe(toChildRead, toChildWrite) || !makePipe(answerRead, answerWrite)) return outcome;
  ::fcntl(answerRead.get(), F_SETFL, O_NONBLOCK);
  // The check gets its own process group, dies with this process and is watched through its
  // pidfd, as every child of the lock is.
  ChildSupervisor child;
  ChildSupervisor::Launch launch;
  launch.argv = {program_, mode, service_, user_};
  launch.descriptors = {{STDIN_FILENO, toChildRead.get()}, {kAnswerFd, answerWrite.get()}};
  if (!child.start(launch)) return outcome;
  child.setDeadline(limit_);
  toChildRead.reset();
  answerWrite.reset();

  // The password fits the pipe's buffer whole; a child that is gone already gets EPIPE,
  // which must not end the lock.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  const char* data = input;
  std::size_t left = inputSize;
  while (left > 0) {
    const ssize_t n = ::write(toChildWrite.get(), data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= std::size_t(n);
  }
  toChildWrite.reset();
  sigaction(SIGPIPE, &previous, nullptr);

  // What the child said; more than the longest answer is garbage, and is cut.
  std::string& said = outcome.said;
  const auto readAnswer = [&] {
    char chunk[64];
    for (ssize_t n;
         (n = ::read(answerRead.get(), chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR);) {
      if (n > 0 && said.size() <= maxAnswer) said.append(chunk, std::size_t(n));
    }
  };
  // The show goes on meanwhile: the wait is a nested loop that wakes for the child's end, its
  // answer or the deadline, and for nothing else.
  QEventLoop loop;
  QSocketNotifier ended(child.pidfd(), QSocketNotifier::Read);
  QObject::connect(&ended, &QSocketNotifier::activated, &loop, [&] {
    if (const auto status = child.reap()) {
      outcome.ended = true;
      outcome.status = *status;
      loop.quit();
    }
  });
  QSocketNotifier answered(answerRead.get(), QSocketNotifier::Read);
  QObject::connect(&answered, &QSocketNotifier::activated, &loop, [&] {
    const std::size_t before = said.size();
    readAnswer();
    // At the end of the answer the descriptor stays readable: no more waking for it.
    if (said.size() == before) answered.setEnabled(false);
  });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(std::max(0, child.millisecondsLeft()));
  loop.exec();
  ended.setEnabled(false);
  if (!outcome.ended) {
    // Hung (or stopped): it is killed, and has answered nothing.
    child.kill();
    return outcome;
  }
  readAnswer();
  return outcome;
}

Verification PasswordCheckChild::check(const SecretBuffer& password) const {
  const Outcome outcome =
      runChild(kPasswordCheckSwitch, password.data(), password.size(), sizeof kAcceptedAnswer);
  const std::string& said = outcome.said;
  if (!outcome.ended || !WIFEXITED(outcome.status)) return Verification::Failed;
  switch (WEXITSTATUS(outcome.status)) {
    case kAccepted:
      // Only both together: the status, and the answer said in full.
      return said == kAcceptedAnswer ? Verification::Accepted : Verification::Failed;
    case kRejected:
      return Verification::Rejected;
    default:
      return Verification::Failed;
  }
}

bool PasswordCheckChild::probe(std::string* error) const {
  const Outcome outcome = runChild(kPamProbeSwitch, nullptr, 0, kMaxReason);
  if (outcome.ended && WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == kAccepted &&
      outcome.said == kStartedAnswer) {
    return true;
  }
  if (error) {
    *error = outcome.ended && WIFEXITED(outcome.status) && !outcome.said.empty()
                 ? outcome.said.substr(0, kMaxReason)
                 : std::string("the program that starts PAM gave no answer");
  }
  return false;
}

}  // namespace tolvani
