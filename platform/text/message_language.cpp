/*
 * Picks terminal texts by locale; the first non-empty variable decides alone, so LC_ALL=C gives
 * English even with LANG=ja_JP.UTF-8.
 */
#include "platform/text/message_language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace tolvani {

bool japaneseMessages() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

const char* localized(const char* ja, const char* en) { return japaneseMessages() ? ja : en; }

}  // namespace tolvani
