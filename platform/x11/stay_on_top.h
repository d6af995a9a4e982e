// Staying above windows that map later, which X11 does not do for us: without a window
// manager nothing restacks.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

namespace tolvani {

// Keeps the widget's window above every window that maps or restacks after it: those of
// other programs only, or, for a window that must stand over the saver itself (its password
// prompt), every window but its own.
class X11StayOnTop : public QObject, public QAbstractNativeEventFilter {
 public:
  enum class Over { OtherPrograms, EveryOtherWindow };
  explicit X11StayOnTop(QWidget* widget, Over over = Over::OtherPrograms);
  ~X11StayOnTop() override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QWidget* widget_;
  Over over_;
  bool installed_ = false;
};

}  // namespace tolvani
