/*
 * Feeds sequences of input and activation events to an exit policy and checks which of them ask
 * for the saver to close. Each case is a list of small event values that run() plays into a fresh
 * policy, turning every answer into one letter. The policy keeps state between events: the first
 * pointer position, whether it was ever activated, and whether a check is under way. A request is
 * therefore judged twice, once when it is made and again by goesOn() when it is handled.
 */
#include "saver/exit_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvani {
namespace {

// Only the fields a kind needs are filled in: at for the pointer events, button for Button. The
// rest keep their defaults.
struct Event {
  enum Kind { Key, Button, Move, Enter, AtShow, Active, Lost, LostToOwn, AppLost, Verify, Done };
  Kind kind;
  QPoint at{};
  Qt::MouseButton button = Qt::NoButton;
};

Event key() { return {Event::Key}; }
Event button(Qt::MouseButton b) { return {Event::Button, {}, b}; }
Event move(int x, int y) { return {Event::Move, {x, y}}; }
Event enter(int x, int y) { return {Event::Enter, {x, y}}; }
Event atShow(int x, int y) { return {Event::AtShow, {x, y}}; }
Event active() { return {Event::Active}; }
Event lost() { return {Event::Lost}; }
Event lostToOwn() { return {Event::LostToOwn}; }
Event appLost() { return {Event::AppLost}; }
Event verifying() { return {Event::Verify}; }
Event verified() { return {Event::Done}; }

// One letter an event: '.' no close request, 'C' a request that goes on to the check when it
// is handled at once, 'D' a request that is dropped.
std::string run(ExitPolicy& policy, const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events) {
    // It starts out empty, so the kinds whose handlers return nothing come out as '.' like a
    // handler that makes no request.
    ExitPolicy::Request r;
    switch (e.kind) {
      case Event::Key:
        r = policy.onKey();
        break;
      case Event::Button:
        r = policy.onButton(e.button);
        break;
      case Event::Move:
        r = policy.onMouseMove(e.at);
        break;
      case Event::Enter:
        policy.onPointerEnter(e.at);
        break;
      case Event::AtShow:
        policy.pointerAtShow(e.at);
        break;
      case Event::Active:
        policy.onActivated();
        break;
      case Event::Lost:
        r = policy.onDeactivated(ActivationTarget::Elsewhere);
        break;
      case Event::LostToOwn:
        r = policy.onDeactivated(ActivationTarget::OwnWindow);
        break;
      case Event::AppLost:
        r = policy.onAppDeactivated();
        break;
      case Event::Verify:
        policy.setVerifying(true);
        break;
      case Event::Done:
        policy.setVerifying(false);
        break;
    }
    // goesOn() is asked at once, before the next event, so the letter shows the policy's state at
    // that moment.
    out += !r ? '.' : policy.goesOn(*r) ? 'C' : 'D';
  }
  return out;
}

// The string requests has one letter for each event, and first is the position the policy holds at
// the end. (-1, -1) there means that none was recorded, which is also why a real move to that
// place does not count as the first.
struct Case {
  const char* name;
  std::vector<Event> events;
  const char* requests;
  QPoint first;
};

TEST(ExitPolicyTest, EventSequences) {
  const Case cases[] = {
      {"keys close", {key(), key()}, "CC", {-1, -1}},
      {"left, right and middle close; others do not",
       {button(Qt::LeftButton), button(Qt::RightButton), button(Qt::MiddleButton),
        button(Qt::BackButton), button(Qt::ForwardButton), button(Qt::NoButton)},
       "CCC...",
       {-1, -1}},
      {"the first move records, the same place again closes nothing, one pixel closes",
       {move(100, 100), move(100, 100), move(100, 101), move(99, 100)},
       "..CC",
       {100, 100}},
      {"a first move at (-1, -1) leaves room for the next to record",
       {move(-1, -1), move(40, 30), move(40, 30), move(41, 30)},
       "...C",
       {40, 30}},
      {"the place at show is the first position",
       {atShow(300, 200), move(300, 200), move(301, 200)},
       "..C",
       {300, 200}},
      {"the entry gives the first position only when none is known",
       {enter(50, 60), enter(70, 80), move(50, 60), move(50, 61)},
       "...C",
       {50, 60}},
      {"an entry after the place at show changes nothing",
       {atShow(300, 200), enter(5, 5), move(300, 200)},
       "...",
       {300, 200}},
      {"losses before the first activation count for nothing",
       {lost(), appLost(), active(), lost(), appLost()},
       "...CC",
       {-1, -1}},
      {"the activation moving to an own window is no loss",
       {active(), lostToOwn(), lost()},
       "..C",
       {-1, -1}},
      {"while verifying: the window's loss and input make requests that are dropped, the "
       "application's loss none",
       {active(), verifying(), lost(), appLost(), key(), button(Qt::LeftButton), move(1, 1),
        move(2, 2), verified(), key()},
       "..D.DD.D.C",
       {1, 1}},
  };
  // A new policy for each case, because a recorded position or an activation would change the next
  // one.
  for (const Case& c : cases) {
    ExitPolicy policy;
    EXPECT_EQ(run(policy, c.events), c.requests) << c.name;
    EXPECT_EQ(policy.firstPosition(), c.first) << c.name;
  }
}

TEST(ExitPolicyTest, ARequestHandledWhileVerifyingIsDroppedAndOneMadeDuringItStaysDropped) {
  ExitPolicy policy;
  // Three requests differ in when they were made and when they are handled. The one made before
  // the check is refused only while it lasts and goes on afterwards; the one made during it
  // carries that with it and stays refused.
  const auto before = policy.onKey();
  policy.setVerifying(true);
  const auto during = policy.onKey();
  EXPECT_FALSE(policy.goesOn(*before));
  EXPECT_FALSE(policy.goesOn(CloseRequest{}));  // a close from outside
  policy.setVerifying(false);
  EXPECT_TRUE(policy.goesOn(*before));
  // Handled after the prompt has gone, it would bring the prompt straight back.
  EXPECT_FALSE(policy.goesOn(*during));
}

}  // namespace
}  // namespace tolvani
