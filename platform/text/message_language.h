// The language of what the program says on the terminal (usage, errors, warnings): Japanese
// under a Japanese locale, English otherwise. The saver's and the dialogs' own texts are
// Japanese whatever the locale. Qt-free, for the lock's process too.
#pragma once

namespace tolvani {

// Whether the locale's messages category is Japanese: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty starts with "ja". Read afresh at every call.
bool japaneseMessages();

// The text in the user's language: ja under a Japanese locale, else en.
const char* localized(const char* ja, const char* en);

}  // namespace tolvani
