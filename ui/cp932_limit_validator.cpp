/*
 * Measures text in CP932 bytes and vets edits to a line edit against the last text it held.
 */
#include "ui/cp932_limit_validator.h"

#include <QLineEdit>

#include "platform/text/cp932.h"

namespace tolvani {

int cp932Length(const QString& text) { return int(unicodeToCp932(text).size()); }

Cp932LimitValidator::Cp932LimitValidator(QLineEdit* edit, int maxBytes, bool cp932Only)
    : QValidator(edit),
      edit_(edit),
      maxBytes_(maxBytes),
      cp932Only_(cp932Only),
      accepted_(edit->text()) {
  // Follows typed and program-set text alike, so the next edit is compared with what the field
  // shows.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { accepted_ = t; });
}

QValidator::State Cp932LimitValidator::validate(QString& input, int&) const {
  const int bytes = cp932Length(input);
  // Text set by the program (the edit is then unmodified) is taken as it is.
  if (edit_->isModified() && input != accepted_) {
    if (cp932Only_ && !encodableInCp932(input)) return Invalid;
    // With a limit of 10 and 14 bytes held, 13 or 14 pass and 15 is refused.
    if (bytes > maxBytes_ && bytes > cp932Length(accepted_)) return Invalid;
  }
  return bytes <= maxBytes_ ? Acceptable : Intermediate;
}

void setFieldText(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

}  // namespace tolvani
