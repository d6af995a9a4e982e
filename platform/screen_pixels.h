// The screen in device pixels. Qt scales windows by the device pixel ratio (Xft.dpi 192 gives
// a ratio of 2 and a logical dpi of 96); the show draws in the screen's real pixels, so it
// needs the dpi and the pointer's place in those.
#pragma once

#include <QPoint>
#include <optional>

class QScreen;
class QWidget;

namespace tolvani {

// The screen's vertical dots per inch in device pixels: its logical dpi times its device pixel
// ratio (192 under Xft.dpi 192, whether Qt scales or not); 96 without a screen.
int deviceDpi(const QScreen* screen);

// Where the pointer stands, in device pixels of the widget's window, when the platform can
// say; nothing off X11 or when the pointer is on another X screen.
std::optional<QPoint> x11PointerInWindow(const QWidget* widget);

}  // namespace tolvani
