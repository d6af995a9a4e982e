#include "ui/dialog_look.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>

namespace tolvani {
namespace {

class NoButtonIconsStyle : public QProxyStyle {
 public:
  explicit NoButtonIconsStyle(QStyle* base) : QProxyStyle(base) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

bool installQtTranslations(QApplication& app, const QLocale& locale) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QApplication::installTranslator(translator);
  return true;
}

QStyle* styleWithoutButtonIcons(QStyle* base) {
  if (!base) base = QStyleFactory::create(QApplication::style()->name());
  return new NoButtonIconsStyle(base);
}

void setUpDialogLook(QApplication& app) {
  installQtTranslations(app);
  QApplication::setStyle(styleWithoutButtonIcons());
}

}  // namespace tolvani
