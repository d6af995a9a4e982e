// A pair of arrow buttons beside a number field, in the manner of the old up-down control:
// each step reads the field, moves by one, wraps from one end of the range to the other and
// writes the number back into the field. The arrow keys in the field step it too.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tolvani {

class UpDownControl : public QWidget {
  Q_OBJECT

 public:
  explicit UpDownControl(QWidget* parent = nullptr);

  // Takes the field as buddy: the control moves to the field's right edge, the field gives up
  // that much width, and the control takes the field's height.
  void attach(QLineEdit* buddy);
  QLineEdit* buddy() const { return buddy_; }

  void setRange(int lower, int upper);
  void stepUp() { step(+1); }
  void stepDown() { step(-1); }

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void step(int delta);

  QLineEdit* buddy_ = nullptr;
  QToolButton* up_;
  QToolButton* down_;
  int lower_ = 0;
  int upper_ = 100;
  // Used when the field holds no number, as the old control kept its own position.
  int position_ = 0;
};

}  // namespace tolvani
