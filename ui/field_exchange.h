// Taking values out of a dialog's fields with their validation rules. At the first rule that
// fails the user is told why, that field gets the focus with its text selected, and no later
// field is taken.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace tolvani {

class FieldTaker {
 public:
  enum class Failure { None, TooLong, NotANumber, OutOfRange };

  explicit FieldTaker(QWidget* dialog) : dialog_(dialog) {}

  // value receives the text when it has at most maxBytes CP932 bytes.
  bool text(QLineEdit* field, int maxBytes, QString& value);
  // value receives the number only when it is a decimal whole number from lower to upper.
  bool number(QLineEdit* field, int lower, int upper, int& value);

  bool failed() const { return failure_ != Failure::None; }
  Failure failure() const { return failure_; }

 private:
  void fail(QLineEdit* field, Failure failure, const QString& message);

  QWidget* dialog_;
  Failure failure_ = Failure::None;
};

QString tooLongMessage(int maxBytes);
QString notANumberMessage();
QString outOfRangeMessage(int lower, int upper);

}  // namespace tolvani
