// The terminal's texts in the user's language, for text that goes on through Qt.
#pragma once

#include <QString>

#include "platform/text/message_language.h"

namespace tolvani {

inline QString localizedText(const char* ja, const char* en) {
  return QString::fromUtf8(localized(ja, en));
}

}  // namespace tolvani
