#include "platform/password_services.h"

#include <QSettings>
#include <utility>

namespace tolvani {

bool systemPasswordFlagSet() {
  // System scope only: the flag must never come from the user's own file.
  QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Tolvani_Saver"),
                   QStringLiteral("ScreenSaver"));
  const QVariant v = system.value(QStringLiteral("desktop/ScreenSaveUsePassword"));
  if (!v.isValid()) return false;
  const QString text = v.toString().trimmed();
  bool ok = false;
  const long long n = text.toLongLong(&ok);
  // As the old four-byte read did, anything but an empty or zero value counts as set: a lock
  // must not open because its flag was written oddly.
  return ok ? n != 0 : !text.isEmpty();
}

SystemPasswordServices::SystemPasswordServices(Prompt prompt, PamAuthenticator pam)
    : prompt_(std::move(prompt)), pam_(std::move(pam)), inUse_(systemPasswordFlagSet()) {}

Verification SystemPasswordServices::verifyScreenSavePassword(QWidget* owner) {
  if (!prompt_) return Verification::Failed;
  return prompt_(owner, [this](const SecretBuffer& password) { return pam_.check(password); });
}

}  // namespace tolvani
