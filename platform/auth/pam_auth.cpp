#include "platform/auth/pam_auth.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/auth/secret_buffer.h"

namespace tolvani {
namespace {

struct Conversation {
  const SecretBuffer* password = nullptr;
  unsigned failDelayMicroseconds = 0;
};

void freeResponses(pam_response* responses, int count) {
  for (int i = 0; i < count; ++i) {
    if (responses[i].resp) {
      wipeMemory(responses[i].resp, std::strlen(responses[i].resp));
      std::free(responses[i].resp);
    }
  }
  std::free(responses);
}

// Every prompt is answered with the password: the user name is fixed at pam_start, so what a
// module asks for is the secret, echoed or not. Messages are not shown; the saver's texts are
// fixed.
int converse(int count, const pam_message** messages, pam_response** out, void* data) {
  if (count <= 0 || !out) return PAM_CONV_ERR;
  const auto* conversation = static_cast<const Conversation*>(data);
  auto* responses =
      static_cast<pam_response*>(std::calloc(std::size_t(count), sizeof(pam_response)));
  if (!responses) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const int style = messages[i]->msg_style;
    if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON) continue;
    const SecretBuffer& password = *conversation->password;
    // PAM frees the answer; Linux-PAM overwrites it first.
    auto* answer = static_cast<char*>(std::malloc(password.size() + 1));
    if (!answer) {
      freeResponses(responses, count);
      return PAM_BUF_ERR;
    }
    std::memcpy(answer, password.data(), password.size() + 1);
    responses[i].resp = answer;
  }
  *out = responses;
  return PAM_SUCCESS;
}

// Installed as PAM_FAIL_DELAY so that PAM does not sleep inside pam_authenticate: the delay is
// noted and waited out afterwards without stopping the event loop.
void noteFailDelay(int status, unsigned microseconds, void* data) {
  if (status != PAM_SUCCESS && data) {
    static_cast<Conversation*>(data)->failDelayMicroseconds = microseconds;
  }
}

void waitInEventLoop(std::chrono::microseconds delay) {
  if (delay <= std::chrono::microseconds::zero()) return;
  QEventLoop loop;
  QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(delay), Qt::PreciseTimer,
                     &loop, &QEventLoop::quit);
  loop.exec();
}

bool isWrongPassword(int status) {
  return status == PAM_AUTH_ERR || status == PAM_CRED_INSUFFICIENT || status == PAM_MAXTRIES;
}

}  // namespace

std::string currentUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_name) {
    return {};
  }
  return found->pw_name;
}

PamAuthenticator::PamAuthenticator(std::string service, std::string user)
    : waitFailDelay(waitInEventLoop), service_(std::move(service)), user_(std::move(user)) {}

bool PamAuthenticator::probe(std::string* error) const {
  // Without a user PAM would ask for a login name, and the conversation would answer it.
  if (user_.empty()) {
    if (error) *error = "the user running the program is not in the password database";
    return false;
  }
  Conversation conversation;
  const pam_conv conv{converse, &conversation};
  pam_handle_t* handle = nullptr;
  const int status = pam_start(service_.c_str(), user_.c_str(), &conv, &handle);
  if (status != PAM_SUCCESS) {
    if (error) *error = pam_strerror(handle, status);
    if (handle) pam_end(handle, status);
    return false;
  }
  pam_end(handle, PAM_SUCCESS);
  return true;
}

Verification PamAuthenticator::check(const SecretBuffer& password) {
  if (user_.empty()) {
    lastStatus_ = PAM_USER_UNKNOWN;
    return Verification::Failed;
  }
  Conversation conversation;
  conversation.password = &password;
  const pam_conv conv{converse, &conversation};
  pam_handle_t* handle = nullptr;
  int status = pam_start(service_.c_str(), user_.c_str(), &conv, &handle);
  if (status != PAM_SUCCESS) {
    lastStatus_ = status;
    if (handle) pam_end(handle, status);
    return Verification::Failed;
  }
  pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&noteFailDelay));
  if (const char* display = std::getenv("DISPLAY"); display && *display) {
    // Display lockers name the display as their terminal; modules that look at it want one.
    pam_set_item(handle, PAM_TTY, display);
  }

  Verification result = Verification::Failed;
  status = pam_authenticate(handle, 0);
  if (status == PAM_SUCCESS) {
    status = pam_acct_mgmt(handle, 0);
    // An expired password is still the right one; the lock cannot offer to change it.
    if (status == PAM_SUCCESS || status == PAM_NEW_AUTHTOK_REQD) {
      result = Verification::Accepted;
      // Renews tickets that may have run out while the screen was locked; not a condition.
      pam_setcred(handle, PAM_REINITIALIZE_CRED);
      status = PAM_SUCCESS;
    }
  } else if (isWrongPassword(status)) {
    result = Verification::Rejected;
  }
  lastStatus_ = status;
  // pam_end overwrites the copy of the password PAM kept.
  pam_end(handle, status);

  if (result != Verification::Accepted && conversation.failDelayMicroseconds > 0 && waitFailDelay) {
    waitFailDelay(std::chrono::microseconds(conversation.failDelayMicroseconds));
  }
  return result;
}

}  // namespace tolvani
