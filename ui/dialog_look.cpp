/*
 * Gives the application Qt's own texts in the user's language and a style without button icons,
 * and adjusts the layout of Qt's file chooser. setUpDialogLook installs the first two for the
 * whole application, whether or not a translation was found. fitFileChooserColumns works on one
 * chooser at a time and reaches into its inner views by object name.
 */
#include "ui/dialog_look.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QListView>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>

namespace tolvani {
namespace {

class NoButtonIconsStyle : public QProxyStyle {
 public:
  explicit NoButtonIconsStyle(QStyle* base) : QProxyStyle(base) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Only this hint is answered here; the others go to the base style.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

bool installQtTranslations(QApplication& app, const QLocale& locale) {
  // installTranslator takes no ownership, so app as parent keeps the translator alive.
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
  // QProxyStyle takes ownership of its base, so a new instance is created by name instead of
  // handing over the application's current style.
  if (!base) base = QStyleFactory::create(QApplication::style()->name());
  return new NoButtonIconsStyle(base);
}

void fitFileChooserColumns(QFileDialog& chooser) {
  // A chooser without a view of this name is left as it is.
  if (auto* files = chooser.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = files->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
  }
  if (auto* places = chooser.findChild<QListView*>(QStringLiteral("sidebar"))) {
    int widest = 0;
    const QAbstractItemModel* model = places->model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
      widest = std::max(widest, places->sizeHintForIndex(model->index(row, 0)).width());
    }
    // The frame and a scroll bar's width are added so that neither covers the longest name.
    places->setMinimumWidth(widest + places->frameWidth() * 2 +
                            places->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  }
}

void setUpDialogLook(QApplication& app) {
  installQtTranslations(app);
  QApplication::setStyle(styleWithoutButtonIcons());
}

}  // namespace tolvani
