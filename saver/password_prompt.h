// The saver's own password prompt: a small modal window over the show, owned by the saver
// window, with a masked field, OK and Cancel. OK hands the password to the check while the
// prompt stays up (disabled), so that the password lives only in the field's buffer and only
// until the check returns; Cancel, Escape and a spell without input end it as a wrong password.
#pragma once

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/auth/pam_auth.h"
#include "platform/auth/secret_buffer.h"

class QDialogButtonBox;
class QLabel;

namespace tolvani {

// How long the prompt waits for input before it gives up.
inline constexpr std::chrono::milliseconds kPromptIdleTimeout{30000};

// A one-line field that shows a dot per character and keeps what is typed in a SecretBuffer of
// its own, never in a QString, so that no copy of the password is left for Qt to free unwiped.
// Enter, Escape and Tab go on to the dialog.
class SecretField : public QWidget {
  Q_OBJECT

 public:
  explicit SecretField(QWidget* parent = nullptr);
  const SecretBuffer& secret() const { return secret_; }
  void clear();
  // Types one character, as a key that is not a Qt key event would: nothing carries it in a
  // QString. False when it is no character, does not fit, or the field takes no input now.
  bool typeCharacter(char32_t codePoint);
  QSize sizeHint() const override;

 signals:
  void edited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  SecretBuffer secret_;
};

class PasswordPrompt : public QDialog {
  Q_OBJECT

 public:
  using Check = std::function<Verification(const SecretBuffer&)>;
  // Over its owner, a window of its own that takes the X focus and stays above every other;
  // or inside a window of another process, which stacks it and decides the focus.
  enum class Host { Owner, Foreign };

  PasswordPrompt(QWidget* owner, Check check,
                 std::chrono::milliseconds idleTimeout = kPromptIdleTimeout,
                 Host host = Host::Owner);
  ~PasswordPrompt() override;

  // Runs the prompt modally: Accepted only when the check accepted the password; Rejected
  // after a wrong password, Cancel or the idle time; Failed when the check could not be made.
  Verification run();

  SecretField* field() const { return field_; }
  // Whether a check is running (the prompt then takes no input and cannot be cancelled).
  bool checking() const { return checking_; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Check check_;
  Host host_;
  SecretField* field_;
  QLabel* status_;
  QDialogButtonBox* buttons_;
  QTimer idle_;
  Verification result_ = Verification::Rejected;
  bool checking_ = false;
  bool finished_ = false;
  bool focusTaken_ = false;
};

// What the system's password services call: a prompt owned by the window, over it.
Verification runPasswordPrompt(QWidget* owner,
                               const std::function<Verification(const SecretBuffer&)>& check,
                               std::chrono::milliseconds idleTimeout = kPromptIdleTimeout);

}  // namespace tolvani
