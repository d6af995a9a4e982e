// The lock's password check with real PAM conversations: pam_wrapper stands in for the
// system's PAM configuration and pam_matrix for its accounts (see CMakeLists.txt here for the
// services). The saver window runs with the system's password services, the real prompt and
// PAM; only the cursor and the message boxes are watched instead of shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/auth/pam_auth.h"
#include "platform/auth/password_check_child.h"
#include "platform/auth/password_services.h"
#include "platform/auth/secret_buffer.h"
#include "saver/password_prompt.h"
#include "saver/saver_window.h"

namespace tolvani {
namespace {

using namespace std::chrono_literals;

const std::string kUser = TOLVANI_PAM_USER;
const QString kPassword = QString::fromUtf8(TOLVANI_PAM_PASSWORD);

void fill(SecretBuffer& buffer, const QString& text) {
  for (const char32_t c : text.toUcs4()) buffer.append(c);
}

// Types into the field as the keyboard would: one key event per character, with its text.
void type(QWidget* field, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
  }
}

void pressKey(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }

PasswordPrompt* openPrompt() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<PasswordPrompt*>(w); p && p->isVisible()) return p;
  }
  return nullptr;
}

int openPrompts() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<PasswordPrompt*>(w) && w->isVisible()) ++n;
  }
  return n;
}

// Runs act once on the prompt as soon as one is shown (it runs its own modal loop).
void whenPromptShows(std::function<void(PasswordPrompt&)> act) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
    if (PasswordPrompt* p = openPrompt()) {
      poll->stop();
      poll->deleteLater();
      act(*p);
    }
  });
  poll->start(10);
}

TEST(SecretBufferTest, KeepsUtf8AndZeroesWhatGoes) {
  SecretBuffer b;
  fill(b, QString::fromUtf8("aé日😀"));
  EXPECT_EQ(std::string(b.data()), std::string("a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"));
  EXPECT_EQ(b.characters(), 4u);
  b.removeLast();  // the four bytes of the emoji
  b.removeLast();  // the three of 日
  EXPECT_EQ(std::string(b.data()), std::string("a\xC3\xA9"));
  EXPECT_TRUE(std::all_of(b.data() + b.size(), b.data() + SecretBuffer::kCapacity + 1,
                          [](char c) { return c == 0; }));
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(
      std::all_of(b.data(), b.data() + SecretBuffer::kCapacity + 1, [](char c) { return c == 0; }));
  b.removeLast();
  EXPECT_TRUE(b.empty());

  // Full: nothing more goes in, not even part of a character.
  SecretBuffer full;
  for (std::size_t i = 0; i + 1 < SecretBuffer::kCapacity; ++i) full.append(U'x');
  EXPECT_FALSE(full.append(U'é'));
  EXPECT_TRUE(full.append(U'y'));
  EXPECT_FALSE(full.append(U'z'));
  EXPECT_EQ(full.size(), SecretBuffer::kCapacity);
  EXPECT_FALSE(full.append(char32_t(0xD800)));
}

TEST(PamAuthenticatorTest, OutcomesOfRealConversations) {
  const struct {
    const char* service;
    std::string user;
    QString password;
    Verification expected;
  } cases[] = {
      {"tolvani-test", kUser, kPassword, Verification::Accepted},
      {"tolvani-test", kUser, kPassword + "x", Verification::Rejected},
      {"tolvani-test", kUser, kPassword.left(kPassword.size() - 1), Verification::Rejected},
      {"tolvani-test", kUser, QString(), Verification::Rejected},
      {"tolvani-test", "nobody-here", kPassword, Verification::Rejected},
      // The right password, but the account may not use this service.
      {"tolvani-test", kUser + "-elsewhere", kPassword, Verification::Failed},
      // A module that asks with echo on gets the password too.
      {"tolvani-test-echo", kUser, kPassword, Verification::Accepted},
      {"tolvani-test-broken", kUser, kPassword, Verification::Failed},
      {"tolvani-test-absent", kUser, kPassword, Verification::Failed},
      // Without a user PAM would ask for a login name; the check must not answer it.
      {"tolvani-test", "", kPassword, Verification::Failed},
  };
  for (const auto& c : cases) {
    PamAuthenticator pam(c.service, c.user);
    SecretBuffer password;
    fill(password, c.password);
    EXPECT_EQ(pam.check(password), c.expected)
        << c.service << " " << c.user << " " << c.password.toStdString() << " status "
        << pam.lastStatus();
  }
}

TEST(PamAuthenticatorTest, StartFailsOnlyForAServiceThatCannotStart) {
  std::string error;
  EXPECT_TRUE(PamAuthenticator("tolvani-test", kUser).probe(&error));
  // A password file that is missing only shows when a check runs.
  EXPECT_TRUE(PamAuthenticator("tolvani-test-broken", kUser).probe(&error));
  EXPECT_FALSE(PamAuthenticator("tolvani-test-absent", kUser).probe(&error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(PamAuthenticator("tolvani-test", "").probe(&error));
  EXPECT_FALSE(error.empty());
}

TEST(PamAuthenticatorTest, TheFailureDelayIsWaitedOutOnlyAfterAFailure) {
  PamAuthenticator pam("tolvani-test-delay", kUser);
  std::vector<std::chrono::microseconds> waits;
  pam.waitFailDelay = [&](std::chrono::microseconds d) { waits.push_back(d); };
  SecretBuffer right;
  fill(right, kPassword);
  EXPECT_EQ(pam.check(right), Verification::Accepted);
  EXPECT_TRUE(waits.empty());
  SecretBuffer wrong;
  fill(wrong, QStringLiteral("wrong"));
  EXPECT_EQ(pam.check(wrong), Verification::Rejected);
  ASSERT_EQ(waits.size(), 1u);
  // PAM varies the 0.3 s the stack asks for, by up to about half either way.
  EXPECT_GE(waits[0], 100ms);
  EXPECT_LE(waits[0], 500ms);
}

// The check as the saver makes it: the program itself as a child process.
TEST(PasswordCheckChildTest, AnswersByItsExitAndFailsClosed) {
  const struct {
    const char* program;
    const char* service;
    QString password;
    Verification expected;
  } cases[] = {
      {TOLVANI_BINARY, "tolvani-test", kPassword, Verification::Accepted},
      {TOLVANI_BINARY, "tolvani-test", kPassword + "x", Verification::Rejected},
      {TOLVANI_BINARY, "tolvani-test", QString(), Verification::Rejected},
      {TOLVANI_BINARY, "tolvani-test-broken", kPassword, Verification::Failed},
      // A module that crashes, hangs past the limit or ends the process with 0 (even past
      // every handler): the check fails, it never passes.
      {TOLVANI_BINARY, "tolvani-test-crash", kPassword, Verification::Failed},
      {TOLVANI_BINARY, "tolvani-test-hang", kPassword, Verification::Failed},
      {TOLVANI_BINARY, "tolvani-test-exit", kPassword, Verification::Failed},
      {TOLVANI_BINARY, "tolvani-test-_exit", kPassword, Verification::Failed},
      {"/nonexistent/tolvani", "tolvani-test", kPassword, Verification::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    SecretBuffer password;
    fill(password, c.password);
    QElapsedTimer clock;
    clock.start();
    // Only the hanging module meets the limit; a loaded machine may take seconds to start
    // the child.
    const bool hangs = std::string(c.service) == "tolvani-test-hang";
    EXPECT_EQ(PasswordCheckChild(c.program, c.service, kUser, hangs ? 1s : 60s).check(password),
              c.expected);
    // A hung check is given up at its limit, not at its end.
    if (hangs) {
      EXPECT_LT(clock.elapsed(), 30000);
    }
  }
}

// Whether PAM starts, found out in a child as the saver does at its start.
TEST(PasswordCheckChildTest, FindsOutInAChildWhetherPamStarts) {
  std::string error;
  EXPECT_TRUE(PasswordCheckChild(TOLVANI_BINARY, "tolvani-test", kUser).probe(&error)) << error;
  // A password file that is missing only shows when a check runs.
  EXPECT_TRUE(PasswordCheckChild(TOLVANI_BINARY, "tolvani-test-broken", kUser).probe(&error));
  EXPECT_FALSE(PasswordCheckChild(TOLVANI_BINARY, "tolvani-test-absent", kUser).probe(&error));
  // PAM's own reason, from the child.
  std::string direct;
  EXPECT_FALSE(PamAuthenticator("tolvani-test-absent", kUser).probe(&direct));
  EXPECT_EQ(error, direct);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(PasswordCheckChild(TOLVANI_BINARY, "tolvani-test", "").probe(&error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(PasswordCheckChild("/nonexistent/tolvani", "tolvani-test", kUser).probe(&error));
  EXPECT_FALSE(error.empty());
}

TEST(PasswordPromptTest, HandsThePasswordToTheCheckAndWipesItAfter) {
  std::string seen;
  const SecretBuffer* buffer = nullptr;
  PasswordPrompt prompt(nullptr, [&](const SecretBuffer& s) {
    seen = s.data();
    buffer = &s;
    return Verification::Accepted;
  });
  type(prompt.field(), QStringLiteral("ab"));
  pressKey(prompt.field(), Qt::Key_Backspace);
  type(prompt.field(), QString::fromUtf8("cé"));
  prompt.accept();
  EXPECT_EQ(seen, "ac\xC3\xA9");
  ASSERT_EQ(buffer, &prompt.field()->secret());
  EXPECT_TRUE(std::all_of(buffer->data(), buffer->data() + SecretBuffer::kCapacity + 1,
                          [](char c) { return c == 0; }));
  EXPECT_EQ(prompt.result(), QDialog::Accepted);
}

// The saver with the flag set, the system's services on a test service, the real prompt.
class PamSaverTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    const QString dir = qEnvironmentVariable("XDG_CONFIG_DIRS") + "/Tolvani_Saver";
    QDir().mkpath(dir);
    QFile f(dir + "/ScreenSaver.conf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[desktop]\nScreenSaveUsePassword=1\n");
  }

  // With inChild the check runs as the saver makes it, in a child process.
  void start(const char* service = "tolvani-test", bool inChild = false) {
    window.reset();
    services = std::make_unique<SystemPasswordServices>(
        [this](QWidget* owner, const std::function<Verification(const SecretBuffer&)>& check) {
          ++prompts;
          return runPasswordPrompt(owner, check, idle);
        },
        PamAuthenticator(service, kUser));
    if (inChild) {
      // Only the hanging module meets the limit: a loaded machine may take seconds to start
      // the child.
      const auto limit = std::string(service) == "tolvani-test-hang" ? 1s : 60s;
      services->setCheck([child = PasswordCheckChild(TOLVANI_BINARY, service, kUser, limit)](
                             const SecretBuffer& password) { return child.check(password); });
    }
    ASSERT_TRUE(services->passwordInUse());
    SaverWindowHooks hooks;
    hooks.messageBox = [this](const QString& text, const QString& caption) {
      messages.push_back(caption + ":" + text);
    };
    hooks.setCursorPos = [this](QPoint p) { cursor = p; };
    hooks.pointerPosition = [] { return std::optional<QPoint>{}; };
    window = std::make_unique<SaverWindow>(store, builtInSayings(), *services, std::move(hooks));
    ASSERT_TRUE(window->create());
    move(120, 80);
  }

  void move(int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(window.get(), &e);
    QApplication::processEvents();
  }
  // A key on the saver; returns when the verification it starts is over.
  void wake() {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &e);
    QApplication::processEvents();
  }

  SettingsStore store;
  std::chrono::milliseconds idle = 10s;
  std::unique_ptr<SystemPasswordServices> services;
  std::unique_ptr<SaverWindow> window;
  std::vector<QString> messages;
  QPoint cursor{-5, -5};
  int prompts = 0;
};

TEST_F(PamSaverTest, TheRightPasswordClosesTheSaver) {
  start();
  whenPromptShows([this](PasswordPrompt& p) {
    EXPECT_EQ(p.parentWidget(), window.get());
    EXPECT_TRUE(p.isModal());
    type(p.field(), kPassword);
    pressKey(p.field(), Qt::Key_Return);
  });
  wake();
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(window->isDestroyed());
  EXPECT_TRUE(messages.empty());
}

TEST_F(PamSaverTest, AWrongPasswordCancelEscapeAndSilenceKeepTheSaverRunning) {
  const struct {
    const char* name;
    std::function<void(PasswordPrompt&)> act;
  } cases[] = {
      {"wrong password",
       [](PasswordPrompt& p) {
         type(p.field(), QStringLiteral("not-it"));
         pressKey(p.field(), Qt::Key_Return);
       }},
      {"Cancel",
       [](PasswordPrompt& p) {
         type(p.field(), kPassword);
         for (QPushButton* b : p.findChildren<QPushButton*>()) {
           if (b->text() == QString::fromUtf8("キャンセル")) b->click();
         }
       }},
      {"Escape",
       [](PasswordPrompt& p) {
         type(p.field(), kPassword);
         pressKey(p.field(), Qt::Key_Escape);
       }},
      {"no input", [](PasswordPrompt&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    idle = 300ms;
    prompts = 0;
    start();
    const int stepBefore = window->saverShow().state().step;
    QElapsedTimer clock;
    whenPromptShows([&](PasswordPrompt& p) {
      clock.start();
      c.act(p);
    });
    wake();
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(window->isDestroyed());
    EXPECT_FALSE(window->verifyingPassword());
    EXPECT_EQ(cursor, QPoint(120, 80));
    EXPECT_TRUE(messages.empty());
    if (std::string(c.name) == "no input") {
      EXPECT_GE(clock.elapsed(), 250);
      // The show went on behind the prompt.
      EXPECT_NE(window->saverShow().state().step, stepBefore);
    }

    // The saver runs on: the next key asks again, and the right password ends it.
    idle = 10s;
    whenPromptShows([](PasswordPrompt& p) {
      type(p.field(), kPassword);
      pressKey(p.field(), Qt::Key_Return);
    });
    wake();
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(window->isDestroyed());
  }
}

TEST_F(PamSaverTest, InputRestartsTheIdleTime) {
  // Each key comes well within the idle time of the one before, all of them after it has
  // passed once since the prompt came up; the margins leave a loaded machine 1.5 s to spare.
  idle = 4000ms;
  start();
  whenPromptShows([](PasswordPrompt& p) {
    QTest::qWait(2500);
    type(p.field(), kPassword.left(3));
    QTest::qWait(2500);
    type(p.field(), kPassword.mid(3));
    QTest::qWait(1000);
    pressKey(p.field(), Qt::Key_Return);
  });
  wake();
  EXPECT_TRUE(window->isDestroyed());
}

TEST_F(PamSaverTest, CloseRequestsDuringThePromptAreDropped) {
  start();
  whenPromptShows([this](PasswordPrompt& p) {
    EXPECT_TRUE(window->verifyingPassword());
    const int before = window->closeRequests();
    window->onActivate(false);
    window->onActivateApp(false);
    window->onKey();
    window->close();
    QApplication::processEvents();
    EXPECT_GT(window->closeRequests(), before);
    EXPECT_EQ(openPrompts(), 1);
    EXPECT_FALSE(window->isDestroyed());
    type(p.field(), QStringLiteral("wrong"));
    pressKey(p.field(), Qt::Key_Return);
  });
  wake();
  QApplication::processEvents();
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(openPrompts(), 0);
  EXPECT_FALSE(window->isDestroyed());
}

TEST_F(PamSaverTest, APamErrorDuringTheCheckIsReportedAndKeepsTheSaver) {
  const struct {
    const char* service;
    bool inChild;
  } cases[] = {
      {"tolvani-test-broken", false},
      {"tolvani-test-broken", true},
      {"tolvani-test-crash", true},
      {"tolvani-test-hang", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    messages.clear();
    start(c.service, c.inChild);
    std::string error;
    ASSERT_TRUE(services->start(&error));
    whenPromptShows([](PasswordPrompt& p) {
      type(p.field(), kPassword);
      pressKey(p.field(), Qt::Key_Return);
    });
    wake();
    EXPECT_FALSE(window->isDestroyed());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QString::fromUtf8("ERROR:Password Verify Routineが取得できません"));
    EXPECT_EQ(cursor, QPoint(120, 80));
    EXPECT_FALSE(window->verifyingPassword());
  }
}

TEST_F(PamSaverTest, TheRightPasswordInTheChildClosesTheSaver) {
  start("tolvani-test", true);
  whenPromptShows([](PasswordPrompt& p) {
    type(p.field(), kPassword);
    pressKey(p.field(), Qt::Key_Return);
  });
  wake();
  EXPECT_TRUE(window->isDestroyed());
  EXPECT_TRUE(messages.empty());
}

TEST_F(PamSaverTest, AServiceThatCannotStartIsFoundAtStart) {
  std::string error;
  SystemPasswordServices absent([](QWidget*, const auto&) { return Verification::Accepted; },
                                PamAuthenticator("tolvani-test-absent", kUser));
  EXPECT_TRUE(absent.passwordInUse());
  EXPECT_FALSE(absent.start(&error));
  EXPECT_FALSE(error.empty());
}

TEST_F(PamSaverTest, TheFailureDelayKeepsThePromptUpWhileTheShowGoesOn) {
  start("tolvani-test-delay");
  int stepBefore = 0;
  QElapsedTimer clock;
  whenPromptShows([&](PasswordPrompt& p) {
    type(p.field(), QStringLiteral("wrong"));
    stepBefore = window->saverShow().state().step;
    clock.start();
    pressKey(p.field(), Qt::Key_Return);
  });
  wake();
  EXPECT_GE(clock.elapsed(), 100);
  EXPECT_NE(window->saverShow().state().step, stepBefore);
  EXPECT_FALSE(window->isDestroyed());
}

}  // namespace
}  // namespace tolvani
