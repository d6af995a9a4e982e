#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QUrl>

#include "res/dialog_templates.h"
#include "ui/about_dialog.h"
#include "ui/dialog_builder.h"
#include "ui/modal_script.h"
#include "ui/sayings_editor_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/ui_test_support.h"

namespace tolvani {
namespace {

using test::ModalScript;

void click(QWidget* dialog, int id) { control<QPushButton>(dialog, id)->click(); }

// Stands in for the application object: the version command shows the version box.
class AboutCommands : public CommandTarget {
 public:
  bool onCommand(int commandId, QWidget* source) override {
    commands.push_back(commandId);
    if (commandId != res::kAboutCommand) return false;
    showAboutBox(source);
    return true;
  }
  std::vector<int> commands;
};

}  // namespace

// Receives the opened address in place of a browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }
};

namespace {

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { test::clearConfig(); }
  void TearDown() override { test::clearConfig(); }
  ModalScript script;
};

TEST_F(AboutBoxTest, VersionButtonShowsTheVersionBoxOverTheSettingsDialog) {
  AboutCommands commands;
  bool settingsStillOpen = false;
  script.then<SettingsDialog>([&](SettingsDialog* d) {
    script.then<AboutDialog>([d](AboutDialog* box) {
      EXPECT_EQ(box->parentWidget(), d);
      EXPECT_EQ(box->windowTitle(),
                QStringLiteral(u"『トルヴァニ』スクリーンセーバーのバージョン情報"));
      QStringList texts;
      for (auto* label : box->findChildren<QLabel*>()) texts << label->text();
      EXPECT_TRUE(texts.contains(QStringLiteral(u"トルヴァニスクリーンセーバー Version 2.36")));
      click(box, res::kIdOk);
    });
    click(d, res::kAboutCommand);
    settingsStillOpen = d->isVisible();
    click(d, res::kIdCancel);
  });
  SettingsStore store;
  EXPECT_FALSE(runSettingsDialog(store, &commands));
  EXPECT_TRUE(settingsStillOpen);
  EXPECT_EQ(commands.commands, std::vector<int>{res::kAboutCommand});
}

TEST_F(AboutBoxTest, VersionButtonWithoutCommandTargetDoesNothing) {
  script.then<SettingsDialog>([](SettingsDialog* d) {
    click(d, res::kAboutCommand);
    EXPECT_TRUE(d->isVisible());
    click(d, res::kIdCancel);
  });
  SettingsStore store;
  EXPECT_FALSE(runSettingsDialog(store, nullptr));
}

TEST_F(AboutBoxTest, HomePageFailureIsToldOncePerClickAndTheDialogStays) {
  // On the offscreen platform no browser can be started.
  script.then<SettingsDialog>([](SettingsDialog* d) {
    click(d, res::kHomePageButton);
    click(d, res::kHomePageButton);
    EXPECT_TRUE(d->isVisible());
    click(d, res::kIdCancel);
  });
  SettingsStore store;
  EXPECT_FALSE(runSettingsDialog(store, nullptr));
  ASSERT_EQ(script.messages().size(), 2u);
  for (const auto& m : script.messages()) {
    EXPECT_EQ(m.text, QStringLiteral(u"ウェブ起動できません"));
    EXPECT_EQ(m.title, "ScreenSaver");
    EXPECT_EQ(m.icon, QMessageBox::Warning);
  }
}

TEST_F(AboutBoxTest, HomePageButtonOpensTheConfiguredAddress) {
  UrlCatcher catcher;
  const QString scheme = homePageUrl().scheme();
  ASSERT_FALSE(scheme.isEmpty());
  QDesktopServices::setUrlHandler(scheme, &catcher, "open");
  SettingsDialog d;
  d.show();
  click(&d, res::kHomePageButton);
  QDesktopServices::unsetUrlHandler(scheme);
  EXPECT_EQ(catcher.opened, QList<QUrl>{homePageUrl()});
  EXPECT_TRUE(script.messages().empty());
  EXPECT_TRUE(d.isVisible());
}

TEST(ApplicationIconTest, IsASixteenColourComputerWithAYellowCharacter) {
  const QImage icon = applicationIconPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(icon.size(), QSize(32, 32));
  const QSet<QRgb> palette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  int yellow = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb p = icon.pixel(x, y);
      if (qAlpha(p) == 0) continue;
      EXPECT_TRUE(palette.contains(p & 0xFFFFFF)) << x << "," << y;
      if ((p & 0xFFFFFF) == 0xFFFF00) ++yellow;
    }
  }
  EXPECT_GT(yellow, 20);
  EXPECT_EQ(icon.pixel(22, 6) & 0xFFFFFF, 0x000000u);  // the screen
  EXPECT_EQ(icon.pixel(5, 2) & 0xFFFFFF, 0xC0C0C0u);   // the grey case
}

TEST(DialogTemplateTest, ControlsTakeTheTabOrderOfTheTemplate) {
  struct Case {
    const res::DialogTemplate* t;
    std::function<std::unique_ptr<QDialog>()> make;
  };
  const Case cases[] = {
      {&res::kAboutTemplate, [] { return std::make_unique<AboutDialog>(); }},
      {&res::kSettingsTemplate, [] { return std::make_unique<SettingsDialog>(); }},
      {&res::kEditorTemplate,
       // Not shown, so nothing is loaded from the path.
       [] { return std::make_unique<SayingsEditorDialog>(QStringLiteral("unused.txt")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t->id);
    auto d = c.make();
    EXPECT_EQ(d->windowTitle(), QString::fromUtf16(c.t->caption));
    const DialogBaseUnits units = baseUnitsOf(d->font());
    EXPECT_EQ(d->size(), units.map(0, 0, c.t->cx, c.t->cy).size());
    std::vector<QWidget*> expected;
    for (const auto& ct : c.t->controls) {
      QWidget* w = ct.id == res::kNoId ? nullptr : controlById(d.get(), ct.id);
      if (w && w->focusPolicy() & Qt::TabFocus) expected.push_back(w);
      if (w && ct.kind == res::ControlKind::PushButton) {
        EXPECT_EQ(static_cast<QPushButton*>(w)->text(), QString::fromUtf16(ct.text));
      }
    }
    ASSERT_FALSE(expected.empty());
    std::vector<QWidget*> chain;
    QWidget* w = expected.front();
    do {
      if (w->focusPolicy() & Qt::TabFocus && w->parentWidget() == d.get()) chain.push_back(w);
      w = w->nextInFocusChain();
    } while (w != expected.front() && chain.size() < 100);
    EXPECT_EQ(chain, expected);
  }
}

}  // namespace
}  // namespace tolvani

#include "about_box_test.moc"
