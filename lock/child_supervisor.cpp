#include "lock/child_supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tolvani {
namespace {

// The descriptors handed to the child are first moved up here, so that one target never
// overwrites another's source.
constexpr int kScratchFd = 100;

int waitStatusOf(const siginfo_t& info) {
  switch (info.si_code) {
    case CLD_EXITED:
      return (info.si_status & 0xff) << 8;
    case CLD_DUMPED:
      return info.si_status | 0x80;
    default:
      return info.si_status & 0x7f;
  }
}

}  // namespace

bool exitedWith(int waitStatus, int status) {
  return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == status;
}

ChildSupervisor::~ChildSupervisor() { kill(); }

bool ChildSupervisor::start(const Launch& launch) {
  kill();
  if (launch.argv.empty()) return false;
  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> names;
  for (const std::string& e : launch.environment) names.push_back(e.substr(0, e.find('=') + 1));
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const std::string& name : names) {
      replaced = replaced || std::strncmp(*e, name.c_str(), name.size()) == 0;
    }
    if (!replaced) envp.push_back(*e);
  }
  for (const std::string& e : launch.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, launch.deathSignal);
    // The parent died before the line above: nobody would kill this child.
    if (::getppid() != parent) ::_exit(127);
    // The parent's blocked signals and handlers are not the program's.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGALRM, SIGCHLD}) ::signal(s, SIG_DFL);
    int scratch = kScratchFd;
    std::vector<int> moved;
    for (const auto& [target, source] : launch.descriptors) {
      const int fd = ::fcntl(source, F_DUPFD, scratch);
      if (fd < 0) ::_exit(127);
      moved.push_back(fd);
      scratch = fd + 1;
    }
    for (std::size_t i = 0; i < moved.size(); ++i) {
      if (::dup2(moved[i], launch.descriptors[i].first) < 0) ::_exit(127);
      ::close(moved[i]);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  pid_ = pid;
  // The group is made on both sides: a kill right after the start reaches it either way.
  ::setpgid(pid, pid);
  pidfd_ = ::pidfd_open(pid, 0);
  if (pidfd_ < 0) {
    // Unwatchable is unsupervised.
    kill();
    return false;
  }
  ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
  return true;
}

std::optional<int> ChildSupervisor::reap() {
  if (pid_ <= 0) return std::nullopt;
  siginfo_t info{};
  for (;;) {
    const int r = ::waitid(P_PIDFD, id_t(pidfd_), &info, WEXITED | WNOHANG);
    if (r == 0) break;
    if (errno != EINTR) return std::nullopt;
  }
  if (info.si_pid == 0) return std::nullopt;
  const int status = waitStatusOf(info);
  forget();
  return status;
}

std::optional<int> ChildSupervisor::kill() {
  if (pid_ <= 0) return std::nullopt;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  forget();
  return status;
}

int ChildSupervisor::millisecondsLeft(Clock::time_point now) const {
  if (!deadline_) return -1;
  if (now >= *deadline_) return 0;
  return int(std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - now).count());
}

void ChildSupervisor::forget() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
  deadline_.reset();
}

}  // namespace tolvani
