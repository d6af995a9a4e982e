// Driving the font chooser in tests, and drawing a saying the way the saver does.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QListWidget>

#include "platform/image_surface.h"
#include "platform/text/cp932.h"
#include "saver/display_font.h"
#include "ui/font_chooser.h"

namespace tolvani::test {

inline QListWidget* chooserList(FontChooserDialog* chooser, const char* name) {
  return chooser->findChild<QListWidget*>(QLatin1String(name));
}

inline QLineEdit* chooserSizeField(FontChooserDialog* chooser) {
  return chooser->findChild<QLineEdit*>(QStringLiteral("size"));
}

// Selects the row with exactly this text; fails the test when there is none.
inline void selectRow(QListWidget* list, const QString& text) {
  const auto items = list->findItems(text, Qt::MatchExactly);
  ASSERT_FALSE(items.isEmpty()) << text.toStdString();
  list->setCurrentItem(items.front());
}

// A saying drawn white on black through the display font that these settings give.
inline QImage drawnSaying(const Settings& fontSettings, int dpi = 96) {
  QImage image(360, 140, QImage::Format_RGB32);
  image.fill(Qt::black);
  ImageSurface surface(image, dpi);
  const DisplayFont display = createDisplayFont(fontSettings, surface.currentFont(), dpi);
  surface.selectFont(&display.font);
  surface.setBkMode(BackgroundMode::Transparent);
  surface.setTextColor(kWhite);
  surface.textOut(2, 2, unicodeToCp932(QStringLiteral(u"明朝あ")));
  return image;
}

}  // namespace tolvani::test
