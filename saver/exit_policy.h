// The rules that end the saver, apart from any window: events of input and activation come
// in, close requests go out. Any key, the left, right or middle button, a move away from the
// first position the saver learnt, and the loss of activation to a window that is not the
// saver's own ask to close. While the password is being verified, requests are dropped.
#pragma once

#include <QPoint>
#include <Qt>
#include <optional>

namespace tolvani {

// Where the activation went when the saver's window lost it.
enum class ActivationTarget { OwnWindow, Elsewhere };

// A close request, to be handled later (a posted close message).
struct CloseRequest {
  // Made while the password was being verified: dropped when it comes to be handled, even
  // after the prompt has gone, or a wrong password would bring the prompt straight back.
  bool duringVerification = false;
};

class ExitPolicy {
 public:
  using Request = std::optional<CloseRequest>;

  // Each returns the close request that the event makes, if any.
  Request onKey() const { return request(); }
  Request onButton(Qt::MouseButton button) const;
  // A position of the pointer in the window's device pixels. The first one only records.
  Request onMouseMove(QPoint point);
  // The window became active; before that, no loss of activation counts: some window managers
  // and XWayland never activate the saver.
  void onActivated() { beenActive_ = true; }
  // The window lost the activation. Counts also while verifying (the prompt takes it); the
  // request is then dropped.
  Request onDeactivated(ActivationTarget to) const;
  // The application lost the activation; ignored while verifying.
  Request onAppDeactivated() const;

  // Where the pointer stands as the saver appears: the first position, so that the user's
  // first real move already ends it.
  void pointerAtShow(QPoint point) { firstPosition_ = point; }
  // The pointer came into one of the saver's windows: the first position when none is known.
  void onPointerEnter(QPoint point);

  void setVerifying(bool verifying) { verifying_ = verifying; }
  bool verifying() const { return verifying_; }

  // Whether a request goes on to the password check when it is handled; a close from outside
  // is a request made now.
  bool goesOn(CloseRequest r) const { return !r.duringVerification && !verifying_; }

  // The first position, (-1, -1) while none is known.
  QPoint firstPosition() const { return firstPosition_; }

 private:
  Request request() const { return CloseRequest{verifying_}; }
  static constexpr QPoint kNone{-1, -1};

  QPoint firstPosition_ = kNone;
  bool verifying_ = false;
  bool beenActive_ = false;
};

}  // namespace tolvani
