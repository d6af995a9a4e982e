// What the program's dialogs share beyond their templates: Qt's own texts (file chooser,
// message boxes, standard buttons) in the user's language, and push buttons without icons.
#pragma once

#include <QLocale>

class QApplication;
class QFileDialog;
class QStyle;

namespace tolvani {

// Loads Qt's translation (qtbase) for locale's languages. False when none is installed, for
// example for an English or C locale; Qt's texts then stay English.
bool installQtTranslations(QApplication& app, const QLocale& locale = QLocale::system());

// base (owned by the result), but dialog and message-box buttons carry no icons, as no
// Japanese dialog of this kind has them. Null base: the application's style.
QStyle* styleWithoutButtonIcons(QStyle* base = nullptr);

// Qt's own file chooser with columns wide enough for their Japanese texts: the size, type
// and date columns fit their contents (a type reads 平文テキストドキュメント, not 平…ト), the
// name takes the rest, and the places on the left show their names whole.
void fitFileChooserColumns(QFileDialog& chooser);

// The translations and the style for the whole application.
void setUpDialogLook(QApplication& app);

}  // namespace tolvani
