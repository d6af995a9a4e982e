/*
 * Arrow clicks and Up or Down key presses in the attached field all end in step(), which does
 * nothing until attach() has supplied a field. The field's text is the working value, so a number
 * typed by hand is where the next step starts. setRange() limits later steps but leaves the text
 * already shown as it is.
 */
#include "ui/up_down_control.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace tolvani {

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  setFocusPolicy(Qt::NoFocus);
  for (QToolButton* b : {up_, down_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  connect(up_, &QToolButton::clicked, this, &UpDownControl::stepUp);
  connect(down_, &QToolButton::clicked, this, &UpDownControl::stepDown);
}

void UpDownControl::attach(QLineEdit* buddy) {
  if (buddy_) buddy_->removeEventFilter(this);
  buddy_ = buddy;
  if (!buddy_) return;
  // Geometry is copied between the two widgets, so both need the same parent, and this control
  // needs its final width beforehand.
  QRect field = buddy_->geometry();
  field.setWidth(std::max(0, field.width() - width()));
  buddy_->setGeometry(field);
  setGeometry(field.right() + 1, field.top(), width(), field.height());
  buddy_->installEventFilter(this);
}

void UpDownControl::setRange(int lower, int upper) {
  // Swapped bounds are put in order, as std::clamp requires lower_ <= upper_.
  lower_ = std::min(lower, upper);
  upper_ = std::max(lower, upper);
  position_ = std::clamp(position_, lower_, upper_);
}

void UpDownControl::step(int delta) {
  if (!buddy_) return;
  bool ok = false;
  const int shown = buddy_->text().trimmed().toInt(&ok);
  // With range 0 to 100, a typed 250 counts as 100, so up gives 0 and down gives 99.
  const int from = ok ? std::clamp(shown, lower_, upper_) : position_;
  int next = from + delta;
  // Wrapping jumps to the other end; it is not arithmetic modulo the range.
  if (next > upper_) next = lower_;
  if (next < lower_) next = upper_;
  position_ = next;
  buddy_->setText(QString::number(next));
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrows on the numeric keypad carry KeypadModifier.
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Up) {
        stepUp();
        return true;
      }
      if (key->key() == Qt::Key_Down) {
        stepDown();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void UpDownControl::resizeEvent(QResizeEvent*) {
  // An odd height gives the lower button the spare pixel: 21 splits into 10 and 11.
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace tolvani
