// The lock's supervisor of its children and the lines it trades with its prompt: real child
// processes (the shell), and the answers a faulty prompt may give.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "lock/child_supervisor.h"
#include "lock/prompt_link.h"

namespace tolvani {
namespace {

using namespace std::chrono_literals;

// The script runs as a child of its own shell, so $$ in it is the process the supervisor started.
ChildSupervisor::Launch shell(const std::string& script) {
  ChildSupervisor::Launch launch;
  launch.argv = {"/bin/sh", "-c", script};
  return launch;
}

// Waits on the pidfd, as the lock's poll() does, and reaps.
int waitEnd(ChildSupervisor& child) {
  // The pidfd becomes readable when the child ends. The limit of 10 seconds turns a child that
  // never ends into a failure instead of a hang.
  pollfd fd{child.pidfd(), POLLIN, 0};
  EXPECT_EQ(::poll(&fd, 1, 10000), 1);
  const auto status = child.reap();
  EXPECT_TRUE(status.has_value());
  return status.value_or(-1);
}

TEST(ChildSupervisorTest, TellsHowTheChildEnded) {
  const struct {
    const char* script;
    bool exited;
    int value;
  } cases[] = {
      {"exit 0", true, 0},
      {"exit 10", true, 10},
      {"kill -SEGV $$", false, SIGSEGV},
      {"kill -KILL $$", false, SIGKILL},
  };
  for (const auto& c : cases) {
    ChildSupervisor child;
    ASSERT_TRUE(child.start(shell(c.script))) << c.script;
    const int status = waitEnd(child);
    EXPECT_EQ(WIFEXITED(status), c.exited) << c.script;
    // The exit code and the signal number are read by different macros, and each has a meaning
    // only for its own way of ending.
    EXPECT_EQ(c.exited ? WEXITSTATUS(status) : WTERMSIG(status), c.value) << c.script;
    EXPECT_EQ(exitedWith(status, 0), c.exited && c.value == 0) << c.script;
    EXPECT_FALSE(child.running());
    // After the reap there is no descriptor left to wait on, and -1 is a value poll() skips.
    EXPECT_EQ(child.pidfd(), -1);
  }
  // A program that cannot be run is a child that ends at once, and never with 0.
  ChildSupervisor missing;
  ChildSupervisor::Launch launch;
  launch.argv = {"/no/such/program"};
  // The failed exec shows in the child's status and not in start(), so a caller must look at both.
  ASSERT_TRUE(missing.start(launch));
  EXPECT_FALSE(exitedWith(waitEnd(missing), 0));
}

TEST(ChildSupervisorTest, KillTakesTheWholeGroupAndAStoppedChild) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ChildSupervisor child;
  // The shell starts a grandchild, reports its process id on descriptor 5 and then stops itself,
  // so it cannot react to a polite request to end.
  auto launch = shell("sleep 600 & echo $! >&5; kill -STOP $$; wait");
  // Each pair is the number the child sees, then the descriptor of this process that it gets.
  launch.descriptors = {{5, fds[1]}};
  ASSERT_TRUE(child.start(launch));
  ::close(fds[1]);
  char buffer[32] = {};
  // The read waits until the id has been written, so the grandchild exists from here on. One byte
  // less than the buffer is read to keep the closing zero.
  ASSERT_GT(::read(fds[0], buffer, sizeof buffer - 1), 0);
  ::close(fds[0]);
  const pid_t grandchild = std::stoi(buffer);
  EXPECT_EQ(::getpgid(grandchild), child.pid()) << "the grandchild is in the child's group";
  const auto status = child.kill();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status));
  // The grandchild is killed too (it may stay a zombie of another parent for a moment).
  const auto ended = [grandchild] {
    // The state stays 0 when the process has no entry in /proc any more. The third field of stat
    // is the state letter, and 'Z' is a process that has ended but has not been reaped.
    char state = 0;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(grandchild) + "/stat").c_str(), "r")) {
      if (std::fscanf(f, "%*d %*s %c", &state) != 1) state = 0;
      std::fclose(f);
    }
    return state == 0 || state == 'Z';
  };
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!ended() && std::chrono::steady_clock::now() < until) ::usleep(10000);
  EXPECT_TRUE(ended());
  EXPECT_FALSE(child.running());
  // With no child left there is no status to hand back.
  EXPECT_FALSE(child.kill().has_value());
}

TEST(ChildSupervisorTest, HandsOverDescriptorsAndEnvironment) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ChildSupervisor child;
  // The two descriptors the prompt gets, handed over crosswise on purpose.
  auto launch = shell("read line <&3; echo \"$line $TOLVANI_TEST_VALUE\" >&4");
  // A new pipe takes the lowest free numbers, so a source may itself be 3 or 4. The handover must
  // then not overwrite a descriptor it has yet to copy.
  launch.descriptors = {{3, in[0]}, {4, out[1]}};
  launch.environment = {"TOLVANI_TEST_VALUE=given"};
  ASSERT_TRUE(child.start(launch));
  ::close(in[0]);
  ::close(out[1]);
  ASSERT_EQ(::write(in[1], "key\n", 4), 4);
  ::close(in[1]);
  char buffer[64] = {};
  ASSERT_GT(::read(out[0], buffer, sizeof buffer - 1), 0);
  ::close(out[0]);
  EXPECT_STREQ(buffer, "key given\n");
  EXPECT_TRUE(exitedWith(waitEnd(child), 0));
}

TEST(ChildSupervisorTest, ADeadlinePassesWhileTheChildHangs) {
  ChildSupervisor child;
  // With exec the sleep replaces the shell, so there is one process to supervise.
  ASSERT_TRUE(child.start(shell("exec sleep 600")));
  // Without a deadline the answer is -1, which poll() takes as waiting without limit.
  EXPECT_EQ(child.millisecondsLeft(), -1);
  child.setDeadline(50ms);
  EXPECT_FALSE(child.overdue());
  EXPECT_GT(child.millisecondsLeft(), 0);
  pollfd fd{child.pidfd(), POLLIN, 0};
  // The time left goes straight into poll(). Rounded down, say from 49.6 to 49, it could wake the
  // caller before the deadline and the next check would fail.
  EXPECT_EQ(::poll(&fd, 1, child.millisecondsLeft()), 0);
  EXPECT_TRUE(child.overdue());
  EXPECT_EQ(child.millisecondsLeft(), 0);
  EXPECT_FALSE(child.reap().has_value()) << "still running";
  child.kill();
  EXPECT_FALSE(child.overdue()) << "no child, no deadline";
}

TEST(PromptLinkTest, InputLines) {
  // The fields are kind, code, x, y and state. Key lines leave out the position, and the motion
  // line leaves out the code.
  EXPECT_EQ(inputLine({InputKind::KeyPress, 38, 5, 6, 1}), "key P 38 1\n");
  EXPECT_EQ(inputLine({InputKind::KeyRelease, 36, 0, 0, 0}), "key R 36 0\n");
  EXPECT_EQ(inputLine({InputKind::ButtonPress, 1, 100, 200, 16}), "button P 1 100 200 16\n");
  EXPECT_EQ(inputLine({InputKind::ButtonRelease, 3, -5, 7, 272}), "button R 3 -5 7 272\n");
  EXPECT_EQ(inputLine({InputKind::Motion, 0, 1023, 767, 0}), "motion 1023 767 0\n");
}

TEST(PromptLinkTest, OnlyTheProtocolsAnswersAreAnswers) {
  using Kind = PromptAnswer::Kind;
  // A window number may be decimal or hexadecimal, and 0x800006 is the same 8388614. It must be
  // above 0 and fit in 32 bits, so 4294967296 = 2^32 is refused. Words must match to the last
  // character, and garbage leaves window at 0.
  const struct {
    const char* line;
    Kind kind;
    std::uint32_t window;
  } cases[] = {
      {"ack", Kind::Ack, 0},
      {"accepted", Kind::Accepted, 0},
      {"closed", Kind::Closed, 0},
      {"window 8388614", Kind::Window, 8388614},
      {"window 0x800006", Kind::Window, 0x800006},
      {"window 0", Kind::Garbage, 0},
      {"window -1", Kind::Garbage, 0},
      {"window 4294967296", Kind::Garbage, 0},
      {"window 12x", Kind::Garbage, 0},
      {"window ", Kind::Garbage, 0},
      {"window 0x", Kind::Garbage, 0},
      {"accepted ", Kind::Garbage, 0},
      {"Accepted", Kind::Garbage, 0},
      {"ack\r", Kind::Garbage, 0},
      {"", Kind::Garbage, 0},
      {"tolvani-check: accepted", Kind::Garbage, 0},
  };
  for (const auto& c : cases) {
    const PromptAnswer answer = parsePromptAnswer(c.line);
    EXPECT_EQ(answer.kind, c.kind) << '"' << c.line << '"';
    EXPECT_EQ(answer.window, c.window) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace tolvani
