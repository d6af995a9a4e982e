/*
 * Covers the version box, the home page button, the button icons, the application icon and the tab
 * order of the dialogs built from templates, with neither a user nor a real browser. Steps for a
 * modal dialog are queued on the ModalScript first; runSettingsDialog then runs the event loop in
 * which the script's timer carries them out. Opening an address is steered in two ways: FakeOpener
 * decides through PATH whether an xdg-open can be found, and UrlCatcher takes what goes through
 * QDesktopServices. PATH and URL handlers belong to the whole process, so a test that changes one
 * puts it back.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QSet>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "platform/text/cp932.h"
#include "res/dialog_templates.h"
#include "ui/about_dialog.h"
#include "ui/browser_launch.h"
#include "ui/dialog_builder.h"
#include "ui/dialog_look.h"
#include "ui/modal_script.h"
#include "ui/sayings_editor_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/ui_test_support.h"

namespace tolvani {
namespace {

using test::ModalScript;

void click(QWidget* dialog, int id) { control<QPushButton>(dialog, id)->click(); }

// PATH holds one private folder for the test's life, with or without a stand-in xdg-open.
class FakeOpener {
 public:
  // The old value is copied before it is replaced, and dir_ is declared first, so the folder
  // already exists when PATH is pointed at it.
  FakeOpener() : oldPath_(qgetenv("PATH")) { qputenv("PATH", dir_.path().toLocal8Bit()); }
  ~FakeOpener() { qputenv("PATH", oldPath_); }

  // An xdg-open whose script body is body; it first notes the address it was given.
  void install(const QString& body) {
    QFile f(dir_.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QString interpreter = body.startsWith(QLatin1String("#!")) ? QString() : "#!/bin/sh\n";
    // PATH holds nothing but this folder, so a body can use only what the shell has built in, such
    // as echo, exit and kill. The arg call applies to the echo line alone; a percent sign in body
    // is left as it is.
    f.write((interpreter + QStringLiteral("echo \"$1\" >'%1'\n").arg(openedPath()) + body + "\n")
                .toUtf8());
    // A PATH search passes over a file without the execute bit. The script is complete on disk
    // once f closes on return, so it must not be started before that.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString openedPath() const { return dir_.filePath(QStringLiteral("opened")); }

 private:
  // Goes away with the object, along with the script and its note, so openedPath() has to be read
  // while the opener lives.
  QTemporaryDir dir_;
  QByteArray oldPath_;
};

// Stands in for the application object: the version command shows the version box.
class AboutCommands : public CommandTarget {
 public:
  bool onCommand(int commandId, QWidget* source) override {
    // Recorded ahead of the filter, so a test also sees the commands that this target turns down.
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
  // Has to be a slot: QDesktopServices looks it up by its name at run time, through the
  // meta-object that moc generates.
  void open(const QUrl& url) { opened << url; }
};

namespace {

// Clears the configuration on both sides of a test, so that none starts with another's settings.
// The script is destroyed with the fixture and then fails the test if a queued step never ran.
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
    // Queued inside the settings step but ahead of the click that opens the box, so the script
    // already knows what to do when the box appears.
    script.then<AboutDialog>([d](AboutDialog* box) {
      EXPECT_EQ(box->parentWidget(), d);
      EXPECT_EQ(box->windowTitle(),
                QStringLiteral(u"『トルヴァニ』スクリーンセーバーのバージョン情報"));
      QStringList texts;
      for (auto* label : box->findChildren<QLabel*>()) texts << label->text();
      EXPECT_TRUE(texts.contains(QStringLiteral(u"トルヴァニスクリーンセーバー Version 2.36")));
      // The rights line in Japanese, in characters that CP932 has (© has no CP932 form).
      const QString rights = QStringLiteral(u"Copyright (C) 2026 トルヴァニ・セーバー開発チーム");
      EXPECT_TRUE(texts.contains(rights));
      EXPECT_TRUE(encodableInCp932(rights));
      click(box, res::kIdOk);
    });
    click(d, res::kAboutCommand);
    // Read between the end of the box and the Cancel click; afterwards a hidden dialog would no
    // longer tell which of the two had closed it.
    settingsStillOpen = d->isVisible();
    click(d, res::kIdCancel);
  });
  SettingsStore store;
  EXPECT_FALSE(runSettingsDialog(store, &commands));
  EXPECT_TRUE(settingsStillOpen);
  // The list holds one entry, so neither Cancel nor the OK of the box went to the command target.
  EXPECT_EQ(commands.commands, std::vector<int>{res::kAboutCommand});
}

TEST_F(AboutBoxTest, VersionButtonWithoutCommandTargetDoesNothing) {
  script.then<SettingsDialog>([](SettingsDialog* d) {
    // No step is queued for a box here. One that opened would not be answered as the version box,
    // and the script's deadline would turn a hanging dialog into a failure.
    click(d, res::kAboutCommand);
    EXPECT_TRUE(d->isVisible());
    click(d, res::kIdCancel);
  });
  SettingsStore store;
  EXPECT_FALSE(runSettingsDialog(store, nullptr));
}

TEST_F(AboutBoxTest, HomePageFailureIsToldOncePerClickAndTheDialogStays) {
  // Without xdg-open, and on the offscreen platform, no browser can be started.
  FakeOpener noOpener;
  script.then<SettingsDialog>([](SettingsDialog* d) {
    click(d, res::kHomePageButton);
    click(d, res::kHomePageButton);
    EXPECT_TRUE(d->isVisible());
    click(d, res::kIdCancel);
  });
  SettingsStore store;
  EXPECT_FALSE(runSettingsDialog(store, nullptr));
  // Two clicks give two messages: the second failure is not swallowed because the first was
  // already told.
  ASSERT_EQ(script.messages().size(), 2u);
  for (const auto& m : script.messages()) {
    EXPECT_EQ(m.text, QStringLiteral(u"ウェブ起動できません"));
    EXPECT_EQ(m.title, "ScreenSaver");
    EXPECT_EQ(m.icon, QMessageBox::Warning);
  }
}

TEST_F(AboutBoxTest, HomePageWhoseOpenerFailsIsTold) {
  FakeOpener opener;
  opener.install(QStringLiteral("exit 3"));
  SettingsDialog d;
  d.show();
  click(&d, res::kHomePageButton);
  // The opener's exit code is known only after its process has ended, so the test waits. The wait
  // also runs the event loop that lets the script record and close the message box.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !script.messages().empty(); }, 10000));
  ASSERT_EQ(script.messages().size(), 1u);
  EXPECT_EQ(script.messages()[0].text, QStringLiteral(u"ウェブ起動できません"));
  EXPECT_EQ(script.messages()[0].title, "ScreenSaver");
  // The script's echo ends the address with a line feed, hence the one added here.
  EXPECT_EQ(test::readBytes(opener.openedPath()), homePageUrl().toString().toStdString() + "\n");
  EXPECT_TRUE(d.isVisible());
  // A deferred deletion is an event like others; it is delivered by hand while opener and d still
  // exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the ended process
}

TEST_F(AboutBoxTest, BrowserStartFailsForEveryFailureOfTheOpener) {
  struct Case {
    const char* body;
    bool fails;
  };
  // A process killed by a signal has no exit code of its own, so "kill -9 $$" covers an end that a
  // check for a non-zero code could miss.
  const Case cases[] = {
      {"exit 0", false},
      {"exit 3", true},
      {"kill -9 $$", true},
      {"#!/nonexistent/interpreter", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    FakeOpener opener;
    opener.install(QString::fromLatin1(c.body));
    QObject context;
    int failures = 0;
    QPointer<QProcess> process = openInBrowser(QUrl(QStringLiteral("https://example.org/a b")),
                                               &context, [&] { ++failures; });
    ASSERT_TRUE(process);
    // The pointer turns null when the process object is deleted. Waiting for that makes the count
    // final and keeps the callback from touching failures after it has left scope.
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.isNull(); }, 10000));
    EXPECT_EQ(failures, c.fails ? 1 : 0);
  }
}

TEST(DialogLookTest, ButtonsCarryNoIconsWhateverTheStyleAsks) {
  // A style that asks for icons on dialog buttons, as some desktops' themes do.
  class IconButtonsStyle : public QProxyStyle {
   public:
    // A fixed base style keeps the result independent of the desktop; QProxyStyle takes ownership
    // of it.
    IconButtonsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* o, const QWidget* w,
                  QStyleHintReturn* r) const override {
      return hint == SH_DialogButtonBox_ButtonsHaveIcons ? 1
                                                         : QProxyStyle::styleHint(hint, o, w, r);
    }
  };
  // The run with plain false is the control: it shows that the style really brings an icon, so a
  // missing one in the other run is due to styleWithoutButtonIcons.
  for (bool plain : {false, true}) {
    // Declared before the buttons and so destroyed after them, because setStyle does not take
    // ownership.
    std::unique_ptr<QStyle> style(plain ? styleWithoutButtonIcons(new IconButtonsStyle)
                                        : new IconButtonsStyle);
    QDialogButtonBox buttons;
    buttons.setStyle(style.get());
    QPushButton* ok = buttons.addButton(QDialogButtonBox::Ok);
    EXPECT_EQ(ok->icon().isNull(), plain);
  }
}

TEST_F(AboutBoxTest, HomePageButtonOpensTheConfiguredAddress) {
  FakeOpener noOpener;  // Qt's own way, which offers this hook
  UrlCatcher catcher;
  const QString scheme = homePageUrl().scheme();
  ASSERT_FALSE(scheme.isEmpty());
  QDesktopServices::setUrlHandler(scheme, &catcher, "open");
  SettingsDialog d;
  d.show();
  click(&d, res::kHomePageButton);
  // The handler is registered for the whole process. The click must have delivered the address by
  // now, and later tests find the scheme without a handler.
  QDesktopServices::unsetUrlHandler(scheme);
  EXPECT_EQ(catcher.opened, QList<QUrl>{homePageUrl()});
  EXPECT_TRUE(script.messages().empty());
  EXPECT_TRUE(d.isVisible());
}

TEST(ApplicationIconTest, IsASixteenColourComputerWithAYellowCharacter) {
  const QImage icon = applicationIconPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(icon.size(), QSize(32, 32));
  // These entries carry no alpha, so a pixel is masked before the lookup: opaque red 0xFFFF0000
  // becomes 0xFF0000.
  const QSet<QRgb> palette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  int yellow = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb p = icon.pixel(x, y);
      // The colour stored in a fully transparent pixel is never seen and need not be in the
      // palette.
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
    // Template sizes are in dialog units, which depend on the font, so the expected pixels are
    // worked out from the font that the dialog really uses.
    EXPECT_EQ(d->size(), units.map(0, 0, c.t->cx, c.t->cy).size());
    std::vector<QWidget*> expected;
    for (const auto& ct : c.t->controls) {
      QWidget* w = ct.id == res::kNoId ? nullptr : controlById(d.get(), ct.id);
      // Controls without an id and those that Tab does not reach are left out, which gives the
      // template's order reduced to real tab stops.
      if (w && w->focusPolicy() & Qt::TabFocus) expected.push_back(w);
      if (w && ct.kind == res::ControlKind::PushButton) {
        EXPECT_EQ(static_cast<QPushButton*>(w)->text(), QString::fromUtf16(ct.text));
      }
    }
    ASSERT_FALSE(expected.empty());
    std::vector<QWidget*> chain;
    QWidget* w = expected.front();
    // The focus chain is a ring, so the walk ends back at its start; the bound of 100 stops it
    // should it never return there. Widgets nested inside a control are passed over, since the
    // template does not list them.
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
