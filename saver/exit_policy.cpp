#include "saver/exit_policy.h"

namespace tolvani {

ExitPolicy::Request ExitPolicy::onButton(Qt::MouseButton button) const {
  switch (button) {
    case Qt::LeftButton:
    case Qt::RightButton:
    case Qt::MiddleButton:
      return request();
    default:
      return std::nullopt;
  }
}

ExitPolicy::Request ExitPolicy::onMouseMove(QPoint point) {
  if (firstPosition_ == kNone) {
    firstPosition_ = point;
    return std::nullopt;
  }
  // No tolerance: one pixel is enough.
  if (point != firstPosition_) return request();
  return std::nullopt;
}

ExitPolicy::Request ExitPolicy::onDeactivated(ActivationTarget to) const {
  // With a window on every output, the activation moving to one of the saver's own covers
  // is no loss.
  if (to == ActivationTarget::OwnWindow || !beenActive_) return std::nullopt;
  return request();
}

ExitPolicy::Request ExitPolicy::onAppDeactivated() const {
  if (!beenActive_ || verifying_) return std::nullopt;
  return request();
}

void ExitPolicy::onPointerEnter(QPoint point) {
  // Wayland tells where the pointer is only when it enters a window.
  if (firstPosition_ == kNone) firstPosition_ = point;
}

}  // namespace tolvani
