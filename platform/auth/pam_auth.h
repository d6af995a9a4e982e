// The password check of the saver's lock: one PAM conversation per check, for a fixed service
// and user, answering PAM's prompts with the password the saver's own prompt collected.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tolvani {

class SecretBuffer;

// The outcome of one check. Rejected is a wrong password; Failed is PAM itself failing, which
// keeps the lock shut like a wrong password but is reported.
enum class Verification { Accepted, Rejected, Failed };

// The PAM service of the lock; the install step puts /etc/pam.d/tolvani in place.
inline constexpr char kPamService[] = "tolvani";

// The login name of the user who runs the program, from the password database (never from the
// environment); empty when the database does not know the user.
std::string currentUserName();

class PamAuthenticator {
 public:
  PamAuthenticator(std::string service, std::string user);

  // Whether PAM starts for the service and user; when not, the reason goes to error.
  bool probe(std::string* error) const;

  // Authenticates the user with the password and asks whether the account may be used now.
  // The password is handed to PAM only inside this call. After a failure the delay that PAM's
  // modules ask for is waited out before the call returns.
  Verification check(const SecretBuffer& password);

  // Waits out a failure delay. By default a nested event loop, so that the show goes on
  // behind the prompt instead of the whole program sleeping; tests replace it to see the delay.
  std::function<void(std::chrono::microseconds)> waitFailDelay;

  // The PAM status of the last step the last check ran (0 after an accepted one).
  int lastStatus() const { return lastStatus_; }
  const std::string& service() const { return service_; }
  const std::string& user() const { return user_; }

 private:
  std::string service_;
  std::string user_;
  int lastStatus_ = 0;
};

}  // namespace tolvani
