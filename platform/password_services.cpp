#include "platform/password_services.h"

#include <QSettings>
#include <utility>

namespace tolvani {

bool systemPasswordFlagSet() {
  // System scope only: the flag must never come from the user's own file.
  QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Tolvani_Saver"),
                   QStringLiteral("ScreenSaver"));
  const QString key = QStringLiteral("desktop/ScreenSaveUsePassword");
  // Present at all counts, even as a value QSettings cannot read back (@Invalid()).
  if (!system.contains(key)) return false;
  const QVariant v = system.value(key);
  // Lists ("1, 1"), rectangles and every other type are set: only a plain text that is empty
  // or the number 0 says "no password". A lock must not open because its flag was written
  // oddly.
  if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) return true;
  const QString text = v.toString().trimmed();
  bool ok = false;
  const long long n = text.toLongLong(&ok);
  return ok ? n != 0 : !text.isEmpty();
}

SystemPasswordServices::SystemPasswordServices(Prompt prompt, PamAuthenticator pam)
    : prompt_(std::move(prompt)), pam_(std::move(pam)), inUse_(systemPasswordFlagSet()) {}

Verification SystemPasswordServices::verifyScreenSavePassword(QWidget* owner) {
  if (!prompt_) return Verification::Failed;
  return prompt_(owner, [this](const SecretBuffer& password) {
    return check_ ? check_(password) : pam_.check(password);
  });
}

}  // namespace tolvani
