/*
 * Reads the password flag once, at construction, and leaves it to the prompt to call back with a
 * password to check.
 */
#include "platform/auth/password_services.h"

#include <utility>

#include "platform/auth/password_flag.h"

namespace tolvani {

bool systemPasswordFlagSet() { return passwordFlagSetIn(systemPasswordFlagPath()); }

SystemPasswordServices::SystemPasswordServices(Prompt prompt, PamAuthenticator pam)
    : prompt_(std::move(prompt)), pam_(std::move(pam)), inUse_(systemPasswordFlagSet()) {}

Verification SystemPasswordServices::verifyScreenSavePassword(QWidget* owner) {
  if (!prompt_) return Verification::Failed;
  // The callback holds this, so it must not outlive the object; check_, when set, replaces pam_.
  return prompt_(owner, [this](const SecretBuffer& password) {
    return check_ ? check_(password) : pam_.check(password);
  });
}

}  // namespace tolvani
