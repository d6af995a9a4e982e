// One child process of the lock, held on a short leash: started with fork and exec in a
// process group of its own (so that a kill takes whatever it started too), killed when the
// lock dies (PR_SET_PDEATHSIG), watched through a pidfd that poll() can wait on, and given an
// optional deadline after which it counts as hung. Qt-free and free of the X connection, so
// that any process may supervise its children with it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvani {

class ChildSupervisor {
 public:
  using Clock = std::chrono::steady_clock;

  struct Launch {
    std::vector<std::string> argv;
    // NAME=VALUE entries put into the child's environment, over the inherited ones.
    std::vector<std::string> environment;
    // The child's descriptor (first) gets the parent's (second); the parent's stays open here.
    std::vector<std::pair<int, int>> descriptors;
    // What the child receives when the supervising process dies.
    int deathSignal = SIGKILL;
  };

  ChildSupervisor() = default;
  ChildSupervisor(const ChildSupervisor&) = delete;
  ChildSupervisor& operator=(const ChildSupervisor&) = delete;
  // A child still running is killed.
  ~ChildSupervisor();

  // Starts a child; false (and nothing runs) when it could not be started. A child that is
  // still running is killed first.
  bool start(const Launch& launch);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Readable when the child has ended; -1 while none runs.
  int pidfd() const { return pidfd_; }

  // The child's wait status once it ended, and nothing while it runs; the child is reaped.
  std::optional<int> reap();

  // Kills the child's whole process group and reaps it; its wait status, if there was a child.
  std::optional<int> kill();

  void setDeadline(Clock::duration fromNow) { deadline_ = Clock::now() + fromNow; }
  void clearDeadline() { deadline_.reset(); }
  bool overdue(Clock::time_point now = Clock::now()) const {
    return deadline_ && now >= *deadline_;
  }
  // Milliseconds until the deadline, for poll(); -1 without one.
  int millisecondsLeft(Clock::time_point now = Clock::now()) const;

 private:
  void forget();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<Clock::time_point> deadline_;
};

// Whether a wait status says the child exited by itself with this status.
bool exitedWith(int waitStatus, int status);

}  // namespace tolvani
