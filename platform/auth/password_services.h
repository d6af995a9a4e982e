// The screen-saver password services the saver asks before it closes. The flag that says
// whether a password is in use is system-wide and only ever read (platform/auth/password_flag.h).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/auth/pam_auth.h"

class QWidget;

namespace tolvani {

class SecretBuffer;

class PasswordServices {
 public:
  virtual ~PasswordServices() = default;
  // Whether the system says a screen-saver password is in use.
  virtual bool passwordInUse() const = 0;
  // Runs the password prompt owned by the window. Only Accepted lets the window close; Failed
  // means the check itself could not be made, which the caller reports.
  virtual Verification verifyScreenSavePassword(QWidget* owner) = 0;
};

// The flag as the system configuration holds it; 0 or absent means no password, and a file
// that cannot be read means a password.
bool systemPasswordFlagSet();

// The services of this system: the saver's own prompt, checked through PAM for the user who
// runs the saver. The flag is read once, when the services are made, because the lock (the
// grabs, the check that PAM starts) is decided for the whole run at start.
class SystemPasswordServices : public PasswordServices {
 public:
  // Asks for the password, owned by the window, and hands it to check while it is entered.
  using Prompt = std::function<Verification(
      QWidget* owner, const std::function<Verification(const SecretBuffer&)>& check)>;

  SystemPasswordServices(Prompt prompt, PamAuthenticator pam);

  // Whether PAM can be started for the service; when not, the saver must not lock. The
  // reason goes to error.
  bool start(std::string* error) const { return pam_.probe(error); }

  bool passwordInUse() const override { return inUse_; }
  Verification verifyScreenSavePassword(QWidget* owner) override;

  PamAuthenticator& pam() { return pam_; }
  // Replaces the check made here through PAM: the saver makes it in a child process.
  void setCheck(std::function<Verification(const SecretBuffer&)> check) {
    check_ = std::move(check);
  }

 private:
  Prompt prompt_;
  std::function<Verification(const SecretBuffer&)> check_;
  PamAuthenticator pam_;
  bool inUse_;
};

}  // namespace tolvani
