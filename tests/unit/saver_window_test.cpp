/*
 * Exercises when a screen saver window closes and when it stays, by feeding it synthetic input and
 * activation changes. The fixture builds the window around a scripted password service and hooks
 * that record message boxes and cursor moves instead of performing them. Input goes through Qt's
 * event delivery, and pending events are then processed before a test looks at the window's state.
 * Tests that need another window call SetUp again, so whatever they set on the fixture beforehand
 * carries over into the new one.
 */
#include "saver/saver_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <functional>

namespace tolvani {
namespace {

class FakePasswords : public PasswordServices {
 public:
  bool inUse = false;
  Verification result = Verification::Rejected;
  int calls = 0;
  // Runs inside the password check, so a test can act while the window is still waiting for the
  // answer. It may stay empty; the check tests it first, because calling an empty std::function
  // throws.
  std::function<void()> duringPrompt;

  bool passwordInUse() const override { return inUse; }
  Verification verifyScreenSavePassword(QWidget*) override {
    // Counted before the callback runs, so a prompt opened from within a prompt would show up in
    // the count as well.
    ++calls;
    if (duringPrompt) duringPrompt();
    return result;
  }
};

// Keeps the pointer's entry away from a window.
class EnterFilter : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Enter; }
};

class SaverWindowTest : public ::testing::Test {
 public:
  // Also called directly by tests to replace a window that has closed. A failed ASSERT here
  // returns only from SetUp, so in that case the calling test carries on.
  void SetUp() override {
    window = std::make_unique<SaverWindow>(store, builtInSayings(), passwords, hooks());
    // The offscreen platform reports the pointer entering the new window; without a place
    // at show, the tests start from no position at all.
    EnterFilter noEntry;
    // With a known place the entry event is let through, and the last check then proves that it
    // left the first position alone.
    if (!pointerAtShow) window->installEventFilter(&noEntry);
    ASSERT_TRUE(window->create());
    QApplication::processEvents();
    // The filter lives on the stack and is needed only while the show events are processed. Tests
    // that send their own entry event need it gone.
    window->removeEventFilter(&noEntry);
    ASSERT_EQ(window->firstMousePos(), pointerAtShow.value_or(QPoint(-1, -1)));
  }

  SaverWindowHooks hooks() {
    SaverWindowHooks h;
    h.messageBox = [this](const QString& text, const QString& caption) {
      messages.push_back(caption + ":" + text);
      verifyingDuringMessage = window->verifyingPassword();
    };
    h.setCursorPos = [this](QPoint p) { cursor = p; };
    // Reads the member when called, so a test sets pointerAtShow first and then calls SetUp.
    h.pointerPosition = [this] { return pointerAtShow; };
    return h;
  }

  void send(QEvent* e) {
    QApplication::sendEvent(window.get(), e);
    QApplication::processEvents();
  }
  void move(int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    send(&e);
  }
  void press(Qt::MouseButton b) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), b, b, Qt::NoModifier);
    send(&e);
  }
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, m);
    send(&e);
  }

  // The store and the passwords are declared before the window that is built with them, so they
  // are destroyed after it.
  SettingsStore store;
  FakePasswords passwords;
  std::unique_ptr<SaverWindow> window;
  std::vector<QString> messages;
  bool verifyingDuringMessage = false;
  // Starts at a place no test expects, so a match proves that the hook was called.
  QPoint cursor{1000, 1000};
  // In the window's device pixels; none: the platform cannot say, as on Wayland.
  std::optional<QPoint> pointerAtShow;
};

TEST_F(SaverWindowTest, CoversThePrimaryScreenAndHidesTheCursor) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(window->geometry(), screen);
  // Screen geometry is in device-independent pixels and image size in image pixels, so this
  // equality needs one image pixel per logical pixel.
  EXPECT_EQ(window->image().size(), screen.size());
  EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->windowFlags() & Qt::X11BypassWindowManagerHint);
  EXPECT_FALSE(window->testAttribute(Qt::WA_InputMethodEnabled));
  // Opaque black in ARGB form.
  EXPECT_EQ(window->image().pixel(0, 0), 0xFF000000u);
}

TEST_F(SaverWindowTest, TheFirstMouseMoveOnlyRecordsAndAnyOnePixelAfterItCloses) {
  move(100, 100);
  EXPECT_EQ(window->firstMousePos(), QPoint(100, 100));
  move(100, 100);
  EXPECT_FALSE(window->isDestroyed());
  move(100, 101);
  EXPECT_TRUE(window->isDestroyed());
}

TEST_F(SaverWindowTest, ThePointersPlaceAtShowIsTheFirstPositionSoOnePixelCloses) {
  pointerAtShow = QPoint(300, 200);
  SetUp();
  EXPECT_EQ(window->firstMousePos(), QPoint(300, 200));  // the entry at show changes nothing
  move(300, 200);
  EXPECT_FALSE(window->isDestroyed());
  move(301, 200);
  EXPECT_TRUE(window->isDestroyed());
}

TEST_F(SaverWindowTest, WithoutAPlaceAtShowThePointersEntryIsTheFirstPosition) {
  QEnterEvent enter(QPointF(50, 60), QPointF(50, 60), window->mapToGlobal(QPointF(50, 60)));
  send(&enter);
  EXPECT_EQ(window->firstMousePos(), QPoint(50, 60));
  move(50, 61);
  EXPECT_TRUE(window->isDestroyed());

  // A place known at show stays the first position.
  pointerAtShow = QPoint(300, 200);
  SetUp();
  send(&enter);
  EXPECT_EQ(window->firstMousePos(), QPoint(300, 200));
}

// (-1, -1) doubles as the mark for "no position yet". The move to (40, 30) is therefore taken as a
// first position, although it lies far from the recorded one.
TEST_F(SaverWindowTest, AFirstMoveAtMinusOneIsRecordedAgainByTheNext) {
  move(-1, -1);
  EXPECT_EQ(window->firstMousePos(), QPoint(-1, -1));
  move(40, 30);
  EXPECT_FALSE(window->isDestroyed());
  EXPECT_EQ(window->firstMousePos(), QPoint(40, 30));
}

TEST_F(SaverWindowTest, KeysAndTheThreeButtonsClose) {
  const std::function<void(SaverWindowTest&)> inputs[] = {
      [](SaverWindowTest& t) { t.key(Qt::Key_A); },
      [](SaverWindowTest& t) { t.key(Qt::Key_F4, Qt::AltModifier); },
      [](SaverWindowTest& t) { t.key(Qt::Key_Shift); },
      [](SaverWindowTest& t) { t.press(Qt::LeftButton); },
      [](SaverWindowTest& t) { t.press(Qt::RightButton); },
      [](SaverWindowTest& t) { t.press(Qt::MiddleButton); },
  };
  for (const auto& input : inputs) {
    // Every listed input closes its window, so each one needs a new window to act on.
    SetUp();
    input(*this);
    EXPECT_TRUE(window->isDestroyed());
  }
  SetUp();
  press(Qt::BackButton);
  EXPECT_FALSE(window->isDestroyed());
}

TEST_F(SaverWindowTest, LossOfActivationClosesOnceTheSaverHasBeenActive) {
  window->onActivate(true);
  window->onActivate(false);
  QApplication::processEvents();
  EXPECT_TRUE(window->isDestroyed());
  SetUp();
  window->onActivateApp(true);
  window->onActivateApp(false);
  QApplication::processEvents();
  EXPECT_TRUE(window->isDestroyed());
  SetUp();
  // Two activations without a loss between them must not close the window.
  window->onActivateApp(true);
  window->onActivate(true);
  QApplication::processEvents();
  EXPECT_FALSE(window->isDestroyed());
}

TEST_F(SaverWindowTest, NeverActivatedTheSaverRunsOnAndEndsOnInput) {
  // Losses reported before the platform's activation of the new window has come in.
  SaverWindow fresh(store, builtInSayings(), passwords, hooks());
  ASSERT_TRUE(fresh.create());
  // No events are processed between create and these calls, so the losses come before any
  // activation has been handled.
  fresh.onActivate(false);
  fresh.onActivateApp(false);
  QApplication::processEvents();
  EXPECT_FALSE(fresh.isDestroyed());
  QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(&fresh, &e);
  QApplication::processEvents();
  EXPECT_TRUE(fresh.isDestroyed());
}

TEST_F(SaverWindowTest, ACloseFromOutsideIsACloseRequest) {
  bool ended = false;
  QObject::connect(window.get(), &SaverWindow::windowDestroyed, [&] { ended = true; });
  window->close();
  // No events are processed after close(), so the signal and the flag must both have come by the
  // time it returns.
  EXPECT_TRUE(ended);
  EXPECT_TRUE(window->isDestroyed());
}

TEST_F(SaverWindowTest, WithoutAPasswordInUseTheWindowClosesWithoutAsking) {
  key(Qt::Key_Space);
  EXPECT_TRUE(window->isDestroyed());
  EXPECT_EQ(passwords.calls, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SaverWindowTest, AWrongPasswordKeepsTheSaverWithTheCursorBack) {
  passwords.inUse = true;
  passwords.result = Verification::Rejected;
  move(200, 150);
  // One pixel away from the recorded (200, 150) asks for the password. The refusal puts the cursor
  // back at (200, 150), not at (201, 150), where the move ended.
  move(201, 150);
  EXPECT_FALSE(window->isDestroyed());
  EXPECT_EQ(passwords.calls, 1);
  EXPECT_EQ(cursor, QPoint(200, 150));
  EXPECT_FALSE(window->verifyingPassword());
  // The cursor stands at the recorded place: a move report there closes nothing.
  move(200, 150);
  EXPECT_EQ(passwords.calls, 1);

  passwords.result = Verification::Accepted;
  // A refusal is not final: the next input asks again, which makes the second call.
  key(Qt::Key_Return);
  EXPECT_TRUE(window->isDestroyed());
  EXPECT_EQ(passwords.calls, 2);
}

TEST_F(SaverWindowTest, ACheckThatCannotBeMadeIsReportedAndKeepsTheSaver) {
  passwords.inUse = true;
  passwords.result = Verification::Failed;
  move(30, 40);
  key(Qt::Key_A);
  EXPECT_FALSE(window->isDestroyed());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], QString::fromUtf8("ERROR:Password Verify Routineが取得できません"));
  // The message appears while the window still counts as verifying; the flag is cleared only
  // afterwards.
  EXPECT_TRUE(verifyingDuringMessage);
  EXPECT_FALSE(window->verifyingPassword());
  EXPECT_EQ(cursor, QPoint(30, 40));
}

TEST_F(SaverWindowTest, WithNoMouseSeenAFailedCheckPutsTheCursorAtMinusOne) {
  // The scripted result is Rejected by default, so the check fails without further setup. No move
  // was sent, and the unset first position goes to the cursor hook as it is.
  passwords.inUse = true;
  key(Qt::Key_A);
  EXPECT_EQ(cursor, QPoint(-1, -1));
}

TEST_F(SaverWindowTest, CloseRequestsDuringThePromptAreDropped) {
  passwords.inUse = true;
  passwords.result = Verification::Rejected;
  // Everything here runs inside the first check. If a request got through, the fake would run this
  // callback again and the count would pass 1.
  passwords.duringPrompt = [this] {
    EXPECT_TRUE(window->verifyingPassword());
    window->onActivate(false);     // the prompt takes the activation
    window->onActivateApp(false);  // ignored while verifying
    key(Qt::Key_B);
    QApplication::processEvents();
  };
  key(Qt::Key_A);
  // The outer key call has processed events since the prompt ended, so the requests were dropped
  // and not merely put off.
  EXPECT_EQ(passwords.calls, 1);
  EXPECT_FALSE(window->isDestroyed());
}

TEST_F(SaverWindowTest, TheTimerDrivesTheShow) {
  const int before = window->saverShow().state().step;
  // qWait keeps the event loop running, which timers need in order to fire; a plain sleep would
  // leave the step unchanged.
  QTest::qWait(350);
  EXPECT_NE(window->saverShow().state().step, before);
}

}  // namespace
}  // namespace tolvani
