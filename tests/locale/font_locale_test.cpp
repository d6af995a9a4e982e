// The font chooser and Qt's own texts in the locale the test runs in: CTest runs this binary
// once under ja_JP.UTF-8 and once under C.UTF-8 (TOLVANI_TEST_LOCALE says which).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "platform/text/font_faces.h"
#include "res/dialog_templates.h"
#include "ui/dialog_builder.h"
#include "ui/dialog_look.h"
#include "ui/font_chooser.h"
#include "ui/font_chooser_support.h"
#include "ui/modal_script.h"
#include "ui/settings_dialog.h"
#include "ui/ui_test_support.h"

namespace tolvani {
namespace {

using test::ModalScript;

// Anything but exactly "ja", an unset variable included, selects the C expectations.
bool japanese() { return qgetenv("TOLVANI_TEST_LOCALE") == "ja"; }

// As the program starts its dialogs.
class DialogLookEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setUpDialogLook(*qApp); }
};
// The static initialiser registers the environment before main runs. GoogleTest owns the object
// and calls its SetUp ahead of the first test, when qApp must already exist.
const auto* const kLook = ::testing::AddGlobalTestEnvironment(new DialogLookEnvironment);

class FontLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { test::clearConfig(); }
  void TearDown() override { test::clearConfig(); }

  void seed(const char* key, const QVariant& value) { test::seedConfig(key, value); }
  QVariant stored(const char* key) { return test::storedConfig(key); }

  // Settings mode with the chooser opened from the font button, step acting on it, then OK.
  void runChooser(std::function<void(FontChooserDialog*)> step) {
    // Both steps are queued ahead of what they wait for, because the dialogs run modally. The step
    // passed in has to close the chooser, as the callers here do with accept(), so that the click
    // on OK finds the settings dialog in front again.
    script.then<SettingsDialog>([this, step](SettingsDialog* d) {
      script.then<FontChooserDialog>(step);
      control<QPushButton>(d, res::kFontButton)->click();
      control<QPushButton>(d, res::kIdOk)->click();
    });
    SettingsStore store;
    EXPECT_TRUE(runSettingsDialog(store, nullptr));
  }

  ModalScript script;
};

TEST(LocaleTest, RunsInTheLocaleItIsNamedFor) {
  // Guards the table below: a LANGUAGE or LC_ALL of the caller must not make both runs alike.
  EXPECT_EQ(QLocale::system().language() == QLocale::Japanese, japanese())
      << QLocale::system().name().toStdString();
  // The same font is listed under its Japanese name in one run and as IPAMincho in the other, so
  // this one name tells the two apart.
  EXPECT_EQ(chooserFaces().contains(QStringLiteral(u"IPA明朝")), japanese())
      << chooserFaces().join(", ").toStdString();
}

TEST_F(FontLocaleTest, StoredFaceIsSelectedAndKeptByOk) {
  struct Case {
    const char16_t* stored;
    const char16_t* selectedJa;
    const char16_t* selectedC;
  };
  // The first two rows store names that select a differently named face in both runs. The last two
  // store one language's name for a font: IPAMincho selects IPA明朝 in the Japanese run and itself
  // in the C run.
  const Case cases[] = {
      {u"ＭＳ　明朝", u"IPA明朝", u"IPAMincho"},
      {u"System", u"IPAゴシック", u"IPAGothic"},
      {u"IPAMincho", u"IPA明朝", u"IPAMincho"},
      {u"IPAゴシック", u"IPAゴシック", u"IPAGothic"},
  };
  for (const Case& c : cases) {
    const QString face = QString::fromUtf16(c.stored);
    SCOPED_TRACE(face.toStdString());
    // SetUp runs once for the whole test, so each row has to remove what the row before it stored.
    test::clearConfig();
    seed("fontname", face);
    Settings before;
    before.fontname = face;
    QString selected;
    runChooser([&](FontChooserDialog* chooser) {
      const QListWidgetItem* item = test::chooserList(chooser, "faces")->currentItem();
      // With no current item the name stays empty and the comparison below fails, instead of a
      // null pointer being read.
      selected = item ? item->text() : QString();
      chooser->accept();
    });
    EXPECT_EQ(selected, QString::fromUtf16(japanese() ? c.selectedJa : c.selectedC));
    // Accepting the chooser untouched must not rewrite the setting: System shows as IPAGothic in
    // the C run, yet System stays stored.
    EXPECT_EQ(stored("fontname").toString(), face);
    Settings after;
    after.fontname = selected;
    EXPECT_TRUE(test::drawnSaying(before) == test::drawnSaying(after))
        << "the selected face draws otherwise than the stored one";
  }
}

TEST_F(FontLocaleTest, EveryListedFaceIsFoundAgainFromTheNameItStores) {
  const QStringList faces = chooserFaces();
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE(faces.isEmpty());
  for (const QString& face : faces) {
    // Round trip: the listed face becomes the name that would be stored, and looking that name up
    // must lead back to the same entry.
    const FontChoice choice = fontChoiceOf({face, 120, 400, false});
    EXPECT_EQ(listedFaceFor(choice.name, faces), face);
  }
}

TEST_F(FontLocaleTest, BoldAndItalicChosenForMinchoAreStoredAndDrawn) {
  seed("fontname", "IPAMincho");
  const QStringList styles = FontChooserDialog::styleNames();
  // The configuration is not cleared between rounds, so each style is chosen on top of the weight
  // and slant the previous round stored.
  for (const QString& style : {styles[2], styles[1], styles[3]}) {
    SCOPED_TRACE(style.toStdString());
    runChooser([&](FontChooserDialog* chooser) {
      test::selectRow(test::chooserList(chooser, "styles"), style);
      chooser->accept();
    });
    // The expected values come from the style's name: one that starts with 太字 and ends with 斜体
    // must store 700 and 1, one with only the ending 400 and 1.
    const bool bold = style.startsWith(QStringLiteral(u"太字"));
    const bool italic = style.endsWith(QStringLiteral(u"斜体"));
    EXPECT_EQ(stored("bold").toInt(), bold ? 700 : 400);
    EXPECT_EQ(stored("italic").toInt(), italic ? 1 : 0);
    EXPECT_EQ(stored("fontname").toString(), "IPAMincho");

    Settings regular;
    regular.fontname = QStringLiteral("IPAMincho");
    Settings chosen = regular;
    // Built from the stored values, so the drawing check fails too if a style was stored without
    // effect.
    chosen.bold = stored("bold").toInt();
    chosen.italic = stored("italic").toInt();
    EXPECT_FALSE(test::drawnSaying(chosen) == test::drawnSaying(regular));
  }
}

TEST(QtTextsTest, StandardButtonsAndTheFileChooserSpeakTheLocale) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ScreenSaver"), QStringLiteral(u"テスト"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(),
            japanese() ? QStringLiteral(u"キャンセル") : QStringLiteral("Cancel"));

  QFileDialog chooser;
  // The label looked up below belongs to Qt's own dialog widgets, which a native dialog would not
  // provide.
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  const auto* lookIn = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  ASSERT_TRUE(lookIn);
  // In the Japanese run the label only has to differ from the English text; its exact translation
  // is left open.
  EXPECT_EQ(lookIn->text() == QStringLiteral("Look in:"), !japanese())
      << lookIn->text().toStdString();
}

TEST(QtTextsTest, FileChooserColumnsShowTheirTextsWhole) {
  QTemporaryDir dir;
  test::writeBytes(dir.filePath(QStringLiteral("a.txt")), "x");
  QFileDialog chooser(nullptr, QString(), dir.path());
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setViewMode(QFileDialog::Detail);
  fitFileChooserColumns(chooser);
  chooser.show();
  auto* files = chooser.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_TRUE(files);
  const QAbstractItemModel* model = files->model();
  // Qt's file system model reads the directory in the background, so the single row for a.txt
  // appears only while events are processed. Without it the indexes below would be invalid.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(files->rootIndex()) == 1; }, 10000));
  // Column 0, the file name, is left out; the columns after it are measured.
  for (int column = 1; column < model->columnCount(files->rootIndex()); ++column) {
    const QString text = model->index(0, column, files->rootIndex()).data().toString();
    SCOPED_TRACE(text.toStdString());
    const int needed = files->fontMetrics().horizontalAdvance(text);
    // The width is polled because it may settle only after the row has arrived. It must exceed the
    // bare text width, since equality would leave no room for the cell's margins.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return files->header()->sectionSize(column) > needed; }, 5000))
        << files->header()->sectionSize(column) << " < " << needed;
  }
}

}  // namespace
}  // namespace tolvani
