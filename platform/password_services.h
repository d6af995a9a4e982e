// The screen-saver password services the saver asks before it closes. The flag that says
// whether a password is in use is system-wide and only ever read: QSettings' system scope of
// Tolvani_Saver/ScreenSaver, group "desktop", value "ScreenSaveUsePassword" (on Linux
// /etc/xdg/Tolvani_Saver/ScreenSaver.conf, or the first folder of XDG_CONFIG_DIRS).
#pragma once

class QWidget;

namespace tolvani {

class PasswordServices {
 public:
  virtual ~PasswordServices() = default;
  // Whether the system says a screen-saver password is in use.
  virtual bool passwordInUse() const = 0;
  // Whether the module that verifies passwords is there at all.
  virtual bool verifierModuleAvailable() const = 0;
  // Whether the module holds the verification routine.
  virtual bool verifierRoutineAvailable() const = 0;
  // Runs the password prompt owned by the window; true when the right password was entered.
  virtual bool verifyScreenSavePassword(QWidget* owner) = 0;
};

// The flag as the system configuration holds it; 0 or absent means no password.
bool systemPasswordFlagSet();

// The services of this system. No verifier module is installed yet, so a set flag leads to
// the message for a missing module and the window closes unverified.
class SystemPasswordServices : public PasswordServices {
 public:
  bool passwordInUse() const override { return systemPasswordFlagSet(); }
  bool verifierModuleAvailable() const override { return false; }
  bool verifierRoutineAvailable() const override { return false; }
  bool verifyScreenSavePassword(QWidget*) override { return false; }
};

}  // namespace tolvani
