#include "ui/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "platform/text/cp932.h"
#include "platform/text/font_faces.h"
#include "ui/about_dialog.h"
#include "ui/up_down_control.h"

namespace tolvani {

QRect DialogBaseUnits::map(int x0, int y0, int cx, int cy) const {
  // Edges are mapped one by one, as the dialog manager does, so that adjacent controls meet.
  const int left = mulDiv(x0, x, 4);
  const int top = mulDiv(y0, y, 8);
  const int right = mulDiv(x0 + cx, x, 4);
  const int bottom = mulDiv(y0 + cy, y, 8);
  return QRect(left, top, right - left, bottom - top);
}

QFont templateFont(const res::DialogTemplate& t, int dpiY) {
  LogFont description;
  description.height = -mulDiv(t.fontPoints, dpiY, 72);
  description.faceName = unicodeToCp932(QString::fromUtf16(t.fontFace));
  return resolveFont(description);
}

DialogBaseUnits baseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

namespace {

QWidget* createControl(QDialog* dialog, const res::ControlTemplate& c, bool& haveDefault) {
  const QString text = QString::fromUtf16(c.text);
  switch (c.kind) {
    case res::ControlKind::PushButton:
    case res::ControlKind::DefaultPushButton: {
      auto* button = new QPushButton(text, dialog);
      // Only the first default-style button takes Enter; the later ones get nothing but a
      // heavier frame.
      if (c.kind == res::ControlKind::DefaultPushButton && !haveDefault) {
        button->setDefault(true);
        haveDefault = true;
      }
      return button;
    }
    case res::ControlKind::Edit:
      return new QLineEdit(dialog);
    case res::ControlKind::UpDown:
      return new UpDownControl(dialog);
    case res::ControlKind::Slider: {
      auto* slider = new QSlider(Qt::Horizontal, dialog);
      slider->setTickPosition(QSlider::TicksAbove);
      return slider;
    }
    case res::ControlKind::Label: {
      auto* label = new QLabel(text, dialog);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case res::ControlKind::CheckBox:
      return new QCheckBox(dialog);
    case res::ControlKind::ComboBox: {
      auto* combo = new QComboBox(dialog);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      return combo;
    }
    case res::ControlKind::Icon: {
      auto* icon = new QLabel(dialog);
      icon->setPixmap(applicationIconPixmap());
      return icon;
    }
  }
  return nullptr;
}

}  // namespace

DialogBaseUnits buildFromTemplate(QDialog* dialog, const res::DialogTemplate& t) {
  const QFont font = templateFont(t, dialog->logicalDpiY());
  const DialogBaseUnits units = baseUnitsOf(font);
  dialog->setFont(font);
  dialog->setWindowTitle(QString::fromUtf16(t.caption));
  dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
  const QRect client = units.map(0, 0, t.cx, t.cy);
  dialog->setFixedSize(client.size());

  bool haveDefault = false;
  QWidget* previous = nullptr;
  for (const res::ControlTemplate& c : t.controls) {
    QWidget* w = createControl(dialog, c, haveDefault);
    if (c.id != res::kNoId) w->setObjectName(QString::number(c.id));
    QRect r = units.map(c.x, c.y, c.cx, c.cy);
    switch (c.kind) {
      case res::ControlKind::Icon:
        // An icon control takes the icon's size, whatever the template says.
        r.setSize(applicationIconPixmap().size());
        break;
      case res::ControlKind::ComboBox: {
        // The template's height is that of the dropped list; the closed box is one field high.
        auto* combo = static_cast<QComboBox*>(w);
        const int fieldHeight = combo->sizeHint().height();
        const int itemHeight = std::max(1, QFontMetrics(font).height() + 2);
        combo->setMaxVisibleItems(std::max(1, (r.height() - fieldHeight) / itemHeight));
        r.setHeight(fieldHeight);
        break;
      }
      case res::ControlKind::Label: {
        // The substitute face is a little wider than the one the template was laid out in;
        // a label too narrow for its one line grows to its text instead of clipping it.
        const int needed = QFontMetrics(font).horizontalAdvance(QString::fromUtf16(c.text));
        if (needed > r.width()) r.setWidth(std::min(needed, client.width() - r.left()));
        break;
      }
      default:
        break;
    }
    w->setGeometry(r);
    if (auto* upDown = qobject_cast<UpDownControl*>(w)) {
      upDown->attach(qobject_cast<QLineEdit*>(previous));
    }
    previous = w;
  }
  return units;
}

QWidget* controlById(const QWidget* dialog, int id) {
  return dialog->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

}  // namespace tolvani
