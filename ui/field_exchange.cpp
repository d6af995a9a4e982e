/*
 * Checks a dialog's fields one after another through a FieldTaker, whose recorded failure makes
 * the later calls return false at once. A caller's variable is written only when its field passes,
 * so it otherwise keeps its old value.
 */
#include "ui/field_exchange.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <cstdint>

#include "ui/cp932_limit_validator.h"
#include "ui/messages.h"

namespace tolvani {

QString tooLongMessage(int maxBytes) {
  return QStringLiteral(u"%1 バイト以内で入力してください（全角文字は 1 文字 2 バイトです）。")
      .arg(maxBytes);
}

QString notANumberMessage() { return QStringLiteral(u"整数を入力してください。"); }

QString outOfRangeMessage(int lower, int upper) {
  return QStringLiteral(u"%1 から %2 までの整数を入力してください。").arg(lower).arg(upper);
}

bool FieldTaker::text(QLineEdit* field, int maxBytes, QString& value) {
  if (failed()) return false;
  const QString t = field->text();
  if (cp932Length(t) > maxBytes) {
    fail(field, Failure::TooLong, tooLongMessage(maxBytes));
    return false;
  }
  value = t;
  return true;
}

bool FieldTaker::number(QLineEdit* field, int lower, int upper, int& value) {
  if (failed()) return false;
  // Blanks around the digits and a sign are accepted, anything else is not a number.
  static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
  const QString t = field->text();
  bool ok = wholeNumber.match(t).hasMatch();
  const long long n = ok ? t.trimmed().toLongLong(&ok) : 0;
  // A number beyond 32 bits, or beyond what toLongLong holds, counts as not a number: for 0 to
  // 199, 200 is OutOfRange but 3000000000 is NotANumber.
  if (!ok || n < INT32_MIN || n > INT32_MAX) {
    fail(field, Failure::NotANumber, notANumberMessage());
    return false;
  }
  if (n < lower || n > upper) {
    fail(field, Failure::OutOfRange, outOfRangeMessage(lower, upper));
    return false;
  }
  value = int(n);
  return true;
}

void FieldTaker::fail(QLineEdit* field, Failure failure, const QString& message) {
  // Recorded before the message box runs its own event loop; focus and selection follow once it is
  // closed.
  failure_ = failure;
  showMessage(dialog_, message, QMessageBox::Warning);
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
}

}  // namespace tolvani
