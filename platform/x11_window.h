// What a screen saver needs from X11 that Qt does not give: the keyboard focus taken
// directly (a window that bypasses the window manager is never given it), and staying above
// windows that map later, since without a window manager nothing restacks for us.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

namespace tolvani {

// Whether the application runs on X11.
bool onX11();
// Whether that X server is XWayland, inside a Wayland compositor, which decides the focus of
// an override-redirect window itself and takes back any focus a client sets.
bool onXWayland();

// Gives the keyboard focus to the widget's window; does nothing off X11.
void takeX11Focus(QWidget* widget);

// Takes the keyboard for the widget's window, so that keys reach it without the focus;
// false when it cannot be had.
bool grabX11Keyboard(QWidget* widget);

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
