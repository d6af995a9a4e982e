// A PAM module that fails as a broken one would while it checks a password: with the argument
// "crash" it dies of SIGSEGV, with "hang" it never returns.
#include <security/pam_modules.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t*, int, int argc, const char** argv) {
  if (argc > 0 && std::strcmp(argv[0], "hang") == 0) {
    for (;;) pause();
  }
  std::raise(SIGSEGV);
  return PAM_AUTH_ERR;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }
}
