// The keyboard taken directly on X11: a window that bypasses the window manager is never
// given the focus.
#pragma once

class QWidget;

namespace tolvani {

// Gives the keyboard focus to the widget's window; does nothing off X11.
void takeX11Focus(QWidget* widget);

// Takes the keyboard for the widget's window, so that keys reach it without the focus;
// false when it cannot be had.
bool grabX11Keyboard(QWidget* widget);

}  // namespace tolvani
