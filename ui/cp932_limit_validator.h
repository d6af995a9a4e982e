// Limits a line edit to a number of CP932 bytes: an edit that would grow the text beyond the limit
// is refused whole, while a longer text put in by the program stays whole and may still be
// shortened.
#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace tolvani {

// Bytes of the text in CP932; a character without a CP932 form counts as one byte ('?').
int cp932Length(const QString& text);

class Cp932LimitValidator : public QValidator {
  Q_OBJECT

 public:
  // With cp932Only, text that CP932 cannot hold is refused too, since it would be stored
  // as '?'.
  Cp932LimitValidator(QLineEdit* edit, int maxBytes, bool cp932Only);

  State validate(QString& input, int& pos) const override;
  int maxBytes() const { return maxBytes_; }

 private:
  QLineEdit* edit_;
  int maxBytes_;
  bool cp932Only_;
  QString accepted_;
};

// Sets the field's text only when it differs, so that the cursor and selection of a field
// that already shows the value are left alone.
void setFieldText(QLineEdit* edit, const QString& text);

}  // namespace tolvani
