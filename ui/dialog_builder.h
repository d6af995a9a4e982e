// Builds a dialog's controls from one of the templates in res/: dialog units become pixels
// through the base units of the template's font (its average character width and height).
#pragma once

#include <QFont>
#include <QRect>

#include "platform/drawing_surface.h"
#include "res/dialog_templates.h"

class QDialog;
class QWidget;

namespace tolvani {

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;

  QRect map(int x0, int y0, int cx, int cy) const;
};

// The template's font at dpiY: the face mapped to an installed one, its height the point size
// converted to whole pixels.
QFont templateFont(const res::DialogTemplate& t, int dpiY);

// The average width of the Latin letters, rounded, and the full character height.
DialogBaseUnits baseUnitsOf(const QFont& font);

// Sets caption, font and fixed client size, then creates every control in template order.
// Controls with an id are named by it (see controlById); labels and icons are not.
DialogBaseUnits buildFromTemplate(QDialog* dialog, const res::DialogTemplate& t);

QWidget* controlById(const QWidget* dialog, int id);

template <class T>
T* control(const QWidget* dialog, int id) {
  return qobject_cast<T*>(controlById(dialog, id));
}

}  // namespace tolvani
