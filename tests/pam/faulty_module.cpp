// A PAM module that fails as a broken one would while it checks a password: with the argument
// "crash" it dies of SIGSEGV, with "hang" it never returns, with "exit" it ends the process
// with status 0 through exit(), with "_exit" past every handler. With "wait FILE" it is a slow
// module instead: it holds the check until FILE exists, then leaves the answer to the others.
#include <security/pam_modules.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t*, int, int argc, const char** argv) {
  if (argc > 1 && std::strcmp(argv[0], "wait") == 0) {
    while (::access(argv[1], F_OK) != 0) ::usleep(20000);
    return PAM_IGNORE;
  }
  if (argc > 0 && std::strcmp(argv[0], "hang") == 0) {
    for (;;) pause();
  }
  if (argc > 0 && std::strcmp(argv[0], "exit") == 0) std::exit(0);
  if (argc > 0 && std::strcmp(argv[0], "_exit") == 0) ::_exit(0);
  std::raise(SIGSEGV);
  return PAM_AUTH_ERR;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }
}
