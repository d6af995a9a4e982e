// Sets the locale that the program's terminal messages follow (LC_ALL) for one scope.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tolvani {

class ScopedMessageLocale {
 public:
  explicit ScopedMessageLocale(const char* locale)
      : had_(qEnvironmentVariableIsSet("LC_ALL")), old_(qgetenv("LC_ALL")) {
    qputenv("LC_ALL", locale);
  }
  ~ScopedMessageLocale() {
    if (had_) {
      qputenv("LC_ALL", old_);
    } else {
      qunsetenv("LC_ALL");
    }
  }
  ScopedMessageLocale(const ScopedMessageLocale&) = delete;
  ScopedMessageLocale& operator=(const ScopedMessageLocale&) = delete;

 private:
  bool had_;
  QByteArray old_;
};

}  // namespace tolvani
