// The lock's password check in a process of its own, so that a PAM module that crashes, hangs
// or scribbles over memory can neither open the lock nor take the password anywhere: the
// child is the program itself started with kPasswordCheckSwitch, it reads the password from a
// pipe on its standard input, runs one PAM conversation and answers by its exit status; the
// right password it also says in so many words on a pipe of its own (descriptor 3), so that
// a module that ends the process with 0 is no "right". The lock process never calls PAM for a
// check, and the child cannot be dumped or traced.
#pragma once

#include <chrono>
#include <string>

#include "platform/auth/pam_auth.h"

namespace tolvani {

class SecretBuffer;

// argv[1] of the check child; argv[2] the PAM service, argv[3] the user.
inline constexpr char kPasswordCheckSwitch[] = "--password-check-child";
// argv[1] of the child that only finds out whether PAM starts; the rest as for the check.
inline constexpr char kPamProbeSwitch[] = "--pam-probe-child";
// The descriptor a child answers on, and the probe's answer when PAM starts.
inline constexpr int kCheckAnswerFd = 3;
inline constexpr char kPamStartedAnswer[] = "tolvani-check: PAM starts\n";

// How long a check may take, PAM's failure delay included, before it counts as failed.
inline constexpr std::chrono::milliseconds kPasswordCheckLimit{20000};

// The child's side: reads the password from standard input, checks it and returns the exit
// status (0 accepted, after the answer on descriptor 3; 10 wrong password; 11 the check could
// not be made). The caller must end the process with _exit and that status: a plain exit
// counts as a failed check.
int runPasswordCheckChild(const char* service, const char* user);

// The probe child's side: whether PAM starts for the service and user, answered as the check
// answers (0 after a message on descriptor 3 that says so; otherwise the reason there, and
// 11). The caller must end the process with _exit and that status.
int runPamProbeChild(const char* service, const char* user);

class PasswordCheckChild {
 public:
  // program: the executable to start as the child (the program's own).
  PasswordCheckChild(std::string program, std::string service, std::string user,
                     std::chrono::milliseconds limit = kPasswordCheckLimit);

  // Starts the child, hands it the password and waits for its answer in a nested event loop
  // (the prompt goes on). A child that crashes, is killed, or does not answer within the limit
  // (then it is killed) is a failed check.
  Verification check(const SecretBuffer& password) const;

  // Whether PAM starts for the service and user, found out in a child as well, so that the
  // modules PAM loads at its start never run in the lock. When not, the reason goes to error.
  bool probe(std::string* error) const;

 private:
  struct Outcome {
    bool ended = false;
    int status = 0;
    std::string said;
  };
  // Runs the program with the mode switch, hands it the input on its standard input and
  // waits, up to the limit, for its end and for what it says (at most maxAnswer bytes).
  Outcome runChild(const char* mode, const char* input, std::size_t inputSize,
                   std::size_t maxAnswer) const;

  std::string program_;
  std::string service_;
  std::string user_;
  std::chrono::milliseconds limit_;
};

// The running program's own executable, for starting it again as a child.
std::string ownExecutable();

}  // namespace tolvani
