/*
 * Drives the settings dialog and its font chooser the way a user does and checks what the stored
 * configuration holds afterwards. In the tests that go through run(), the acting step is queued on
 * the modal script first, because the call that shows the dialog comes back only when that step
 * has closed it. The configuration is then read through a fresh settings object rather than
 * through the dialog or its store. Steps may queue further steps, which is how the font chooser
 * opened from inside the dialog is reached. The remaining tests call the font conversions directly
 * or show a dialog without running it modally.
 */
#include "ui/settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRawFont>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "res/dialog_templates.h"
#include "saver/erase_transitions.h"
#include "settings/settings.h"
#include "ui/dialog_builder.h"
#include "ui/font_choice.h"
#include "ui/font_chooser.h"
#include "ui/font_chooser_support.h"
#include "ui/modal_script.h"
#include "ui/ui_test_support.h"
#include "ui/up_down_control.h"

namespace tolvani {
namespace {

using test::ModalScript;

// Sorted, so that comparisons with an expected list do not depend on the order in which QSettings
// returns the keys.
QStringList storedKeys() {
  QStringList keys = test::rawConfig()->childKeys();
  keys.sort();
  return keys;
}

// Takes its list by value, so the caller's own list keeps its order.
QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

// The keys that OK writes even when nothing was touched. "speed" is not among them, since it is
// written only after the slider has been moved. The list is sorted to compare directly with
// storedKeys().
const QStringList kTenKeys = sorted({"number", "fontsize", "fontname", "ref", "bold", "italic",
                                     "serious", "original", "relief", "emode"});

// QPushButton::click() runs the connected handlers before it returns, so a message or a chooser
// opened by the button has come and gone by the next statement.
void click(QWidget* dialog, int id) { control<QPushButton>(dialog, id)->click(); }

class SettingsDialogTest : public ::testing::Test {
 protected:
  // Clearing on both sides keeps a test from seeing keys left by an earlier one and from leaving
  // its own behind.
  void SetUp() override { test::clearConfig(); }
  void TearDown() override { test::clearConfig(); }

  void seed(const char* key, const QVariant& value) { test::seedConfig(key, value); }
  // A key that is not there gives an invalid QVariant, which the speed check below uses to tell
  // "none stored" from a value.
  QVariant stored(const char* key) { return test::storedConfig(key); }

  // Runs the dialog as settings mode does, with step acting on it.
  bool run(std::function<void(SettingsDialog*)> step) {
    // Must come before the dialog is run: once it is open, control stays inside it until the step
    // has closed it.
    script.then<SettingsDialog>(std::move(step));
    SettingsStore store;
    // True after OK, false when the dialog was left another way.
    return runSettingsDialog(store, nullptr);
  }

  // Lives as long as the test, so steps can add steps of their own, and the messages it records
  // pile up over several runs.
  ModalScript script;
};

// An untouched slider must not write its position: a stored 500 would otherwise be replaced by a
// value from the slider's range, 1 to 301.
TEST_F(SettingsDialogTest, OkWithoutTouchingTheSliderWritesTenValuesAndLeavesSpeed) {
  struct Case {
    const char* name;
    QVariant storedSpeed;  // invalid: none stored
  };
  for (const Case& c : {Case{"no speed stored", QVariant()}, Case{"speed outside", 500}}) {
    SCOPED_TRACE(c.name);
    test::clearConfig();
    if (c.storedSpeed.isValid()) seed("speed", c.storedSpeed);
    EXPECT_TRUE(run([](SettingsDialog* d) { click(d, res::kIdOk); }));

    QStringList expected = kTenKeys;
    // Appending puts "speed" at the end, so the list has to be sorted again before it is compared.
    if (c.storedSpeed.isValid()) expected = sorted(expected << "speed");
    EXPECT_EQ(storedKeys(), expected);
    // Without a stored speed both sides are invalid QVariants, so this also shows that OK did not
    // create the key.
    EXPECT_EQ(stored("speed"), c.storedSpeed);
    EXPECT_EQ(stored("number").toInt(), 7);
    EXPECT_EQ(stored("fontsize").toInt(), 12);
    EXPECT_EQ(stored("fontname").toString(), "System");
    EXPECT_EQ(stored("ref").toString(), defaultSayingsPath());
    // "bold" holds a font weight, not a flag: 400 is the normal weight.
    EXPECT_EQ(stored("bold").toInt(), 400);
    EXPECT_EQ(stored("italic").toInt(), 0);
    EXPECT_EQ(stored("serious").toInt(), 0);
    EXPECT_EQ(stored("original").toInt(), 0);
    EXPECT_EQ(stored("relief").toInt(), 1);
    EXPECT_EQ(stored("emode").toInt(), 0);
  }
}

// Values that the controls cannot express must survive OK as long as the user leaves them alone.
TEST_F(SettingsDialogTest, StoredValuesBeyondTheChoicesAreShownAndWrittenBack) {
  seed("bold", 600);
  seed("italic", 2);
  seed("emode", 12);
  seed("serious", 5);
  seed("number", 42);
  EXPECT_TRUE(run([](SettingsDialog* d) {
    // The list has nine entries, 0 to 8, so 12 selects none of them. OK keeps the stored 12
    // instead of writing the -1.
    EXPECT_EQ(control<QComboBox>(d, res::kEffectList)->currentIndex(), -1);
    EXPECT_TRUE(control<QCheckBox>(d, res::kSeriousCheck)->isChecked());
    EXPECT_EQ(control<QLineEdit>(d, res::kCountField)->text(), "42");
    click(d, res::kIdOk);
  }));
  EXPECT_EQ(stored("bold").toInt(), 600);
  // Italic 2 stays because the font chooser was not opened; accepting the chooser would turn it
  // into 0 or 1.
  EXPECT_EQ(stored("italic").toInt(), 2);
  EXPECT_EQ(stored("emode").toInt(), 12);
  EXPECT_EQ(stored("serious").toInt(), 1);  // a check box knows only ticked or not
  EXPECT_EQ(stored("number").toInt(), 42);
}

TEST_F(SettingsDialogTest, EveryUserMovementOfTheSliderIsWritten) {
  struct Case {
    const char* name;
    std::function<void(QSlider*)> move;
    int expected;  // 0: wherever the slider ends up
  };
  const Case cases[] = {
      {"away and back",
       [](QSlider* s) {
         // The value goes from 100 to 115 and back to 100. It ends where it began and is still
         // written, so what counts is that the slider moved, not that its value differs.
         QTest::keyClick(s, Qt::Key_Right);
         QTest::keyClick(s, Qt::Key_Left);
       },
       100},
      {"arrow key, line size 15", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Right); }, 115},
      {"end key", [](QSlider* s) { QTest::keyClick(s, Qt::Key_End); }, 301},
      {"page key", [](QSlider* s) { QTest::keyClick(s, Qt::Key_PageUp); }, 160},
      {"wheel",
       [](QSlider* s) {
         const QPointF at(s->width() / 2.0, s->height() / 2.0);
         // An angle delta of 120 is one notch of a common wheel, turned away from the user. How
         // far that moves the slider depends on the platform's scroll setting, so the case has no
         // fixed result.
         QWheelEvent wheel(at, s->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(s, &wheel);
       },
       0},
      // What a drag of the thumb does to the slider, without aiming the mouse at the thumb.
      {"drag",
       [](QSlider* s) {
         // While the slider is held down, setSliderPosition() emits sliderMoved as a real drag
         // does, and letting go emits sliderReleased.
         s->setSliderDown(true);
         s->setSliderPosition(200);
         s->setSliderDown(false);
       },
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::clearConfig();
    // Outside the slider's range, so a step that never ran cannot pass for a position.
    int shown = -1;
    EXPECT_TRUE(run([&](SettingsDialog* d) {
      auto* slider = control<QSlider>(d, res::kSpeedSlider);
      // With no speed stored the slider starts at 100. The expected values count from there: a
      // line step of 15 gives 115, a page step of 60 gives 160.
      ASSERT_EQ(slider->value(), 100);
      c.move(slider);
      // Read before OK is clicked, while the dialog is still open.
      shown = slider->value();
      click(d, res::kIdOk);
    }));
    EXPECT_EQ(stored("speed").toInt(), c.expected ? c.expected : shown);
    if (!c.expected) {
      // The comparison above would also hold for a slider that stood still, so the wheel case must
      // show a rise too.
      EXPECT_GT(shown, 100);
    }
  }
}

// The stored 999 is shown as the nearest end, 301, but the slider is not touched, so OK leaves 999
// in place.
TEST_F(SettingsDialogTest, SliderShowsStoredSpeedWithinItsRange) {
  seed("speed", 999);
  EXPECT_TRUE(run([](SettingsDialog* d) {
    auto* slider = control<QSlider>(d, res::kSpeedSlider);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 301);
    EXPECT_EQ(slider->value(), 301);
    EXPECT_EQ(slider->tickInterval(), 30);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksAbove);
    click(d, res::kIdOk);
  }));
  EXPECT_EQ(stored("speed").toInt(), 999);
}

TEST_F(SettingsDialogTest, CancelEscAndTheCloseBoxWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(SettingsDialog*)> leave;
  };
  const Case cases[] = {
      {"cancel button", [](SettingsDialog* d) { click(d, res::kIdCancel); }},
      {"escape", [](SettingsDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"close box", [](SettingsDialog* d) { d->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::clearConfig();
    seed("number", 9);
    EXPECT_FALSE(run([&](SettingsDialog* d) {
      // A text field, a check box and the slider are all changed first, so there is something from
      // each that could wrongly be written.
      control<QLineEdit>(d, res::kCountField)->setText("20");
      control<QCheckBox>(d, res::kSeriousCheck)->click();
      QTest::keyClick(control<QSlider>(d, res::kSpeedSlider), Qt::Key_Right);
      c.leave(d);
    }));
    // The seeded key is still the only one: neither the ticked box nor the moved slider has added
    // its own.
    EXPECT_EQ(storedKeys(), QStringList{"number"});
    EXPECT_EQ(stored("number").toInt(), 9);
  }
}

TEST_F(SettingsDialogTest, UpDownControlWrapsAtBothEnds) {
  struct Case {
    QString start;
    bool up;
    QString expected;
  };
  // The range is a ring from 1 to 100. A start above it counts as the upper end: 150 stepped up
  // gives 1, just as 100 does.
  const Case cases[] = {
      {"100", true, "1"},  {"1", false, "100"}, {"50", true, "51"},
      {"50", false, "49"}, {"150", true, "1"},
  };
  for (const Case& c : cases) {
    for (bool byKey : {true, false}) {
      SCOPED_TRACE(
          (c.start + (c.up ? " up" : " down") + (byKey ? " by key" : " by button")).toStdString());
      // Shown directly and without a store, as only the text in the field matters here.
      SettingsDialog d;
      d.show();
      auto* field = control<QLineEdit>(&d, res::kCountField);
      auto* spin = control<UpDownControl>(&d, res::kCountSpin);
      ASSERT_EQ(spin->buddy(), field);
      field->setText(c.start);
      if (byKey) {
        // The key goes to the text field, which has the focus in use, and must still have the
        // effect of the control's buttons.
        QTest::keyClick(field, c.up ? Qt::Key_Up : Qt::Key_Down);
      } else {
        (c.up ? spin->upButton() : spin->downButton())->click();
      }
      EXPECT_EQ(field->text(), c.expected);
    }
  }
}

// Two kinds of refusal: 0 and 101 are integers outside the range, while "abc" and the empty text
// are no integers at all, and each kind has its own message.
TEST_F(SettingsDialogTest, OkRefusesANumberOutsideOneToHundred) {
  struct Case {
    QString typed;
    QString message;
  };
  const Case cases[] = {
      {"0", "1 から 100 までの整数を入力してください。"},
      {"101", "1 から 100 までの整数を入力してください。"},
      {"abc", "整数を入力してください。"},
      {"", "整数を入力してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    test::clearConfig();
    // The script keeps the messages of earlier cases, so the new one is counted from here.
    const size_t before = script.messages().size();
    EXPECT_FALSE(run([&](SettingsDialog* d) {
      auto* field = control<QLineEdit>(d, res::kCountField);
      field->setText(c.typed);
      click(d, res::kIdOk);
      // A refused OK leaves the dialog open with the focus in the field and its text selected, so
      // that typing replaces the wrong entry. Cancel then ends the run, hence the false result.
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(d->focusWidget(), field);
      EXPECT_EQ(field->selectedText(), c.typed);
      click(d, res::kIdCancel);
    }));
    ASSERT_EQ(script.messages().size(), before + 1);
    EXPECT_EQ(script.messages().back().text, c.message);
    EXPECT_EQ(script.messages().back().title, "ScreenSaver");
    EXPECT_TRUE(storedKeys().isEmpty());
  }
}

TEST_F(SettingsDialogTest, CheckBoxesAndTransitionListReachTheStore) {
  seed("emode", 3);
  EXPECT_TRUE(run([](SettingsDialog* d) {
    auto* combo = control<QComboBox>(d, res::kEffectList);
    ASSERT_EQ(combo->count(), 9);
    // The entries stand in the order of the effect table, which lets the row number serve as the
    // stored "emode".
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(combo->itemText(i), QString::fromUtf8(kEraseEffectTexts[i]));
    EXPECT_EQ(combo->currentIndex(), 3);
    // One row down, from 3 to 4.
    QTest::keyClick(combo, Qt::Key_Down);
    // Each click flips a default: serious and original go from 0 to 1, relief from 1 to 0.
    for (int id : {res::kSeriousCheck, res::kOriginalCheck, res::kReliefCheck}) {
      control<QCheckBox>(d, id)->click();
    }
    click(d, res::kIdOk);
  }));
  EXPECT_EQ(stored("emode").toInt(), 4);
  EXPECT_EQ(stored("serious").toInt(), 1);
  EXPECT_EQ(stored("original").toInt(), 1);
  EXPECT_EQ(stored("relief").toInt(), 0);
}

// Tenths of a point are dropped: 105 is stored as 10. The limit on the face name counts two bytes
// for each character used here, so 15 of them take 30 bytes and a sixteenth would need 32.
TEST(FontChoiceTest, ChoiceIsStoredInWholePointsAndTheWeightAsChosen) {
  struct Case {
    int tenths, weight;
    bool italic;
    int size, storedWeight, storedItalic;
  };
  const Case cases[] = {
      {105, 400, false, 10, 400, 0},
      {120, 700, false, 12, 700, 0},
      {720, 400, false, 72, 400, 0},
      // A weight the chooser was handed and no style chosen since: stored as it was.
      {120, 600, false, 12, 600, 0},
      {120, 800, true, 12, 800, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tenths);
    const FontChoice choice =
        fontChoiceOf({QStringLiteral("IPAGothic"), c.tenths, c.weight, c.italic});
    EXPECT_EQ(choice.name, "IPAGothic");
    EXPECT_EQ(choice.size, c.size);
    EXPECT_EQ(choice.weight, c.storedWeight);
    EXPECT_EQ(choice.italic, c.storedItalic);
  }
  // A face name is cut to 31 bytes, between characters.
  EXPECT_EQ(fontChoiceOf({QString(20, u'字'), 120, 400, false}).name, QString(15, u'字'));
}

// Only italic 1 is shown as italic; 2 starts upright. Sizes outside the chooser's range move to
// its ends, 0 to 8 points and 100 to 72.
TEST(FontChoiceTest, InitialChoiceComesFromTheStoredValues) {
  struct Case {
    int size, weight, italic, dpi;
    int tenths;
    bool italicShown;
  };
  const Case cases[] = {
      {12, 400, 0, 96, 120, false},  {10, 700, 1, 96, 100, true},    // 13 px at 96 dpi
      {11, 400, 2, 120, 110, false},                                 // 18 px at 120 dpi
      {0, 400, 0, 96, 80, false},    {100, 400, 0, 96, 720, false},  // into the chooser's range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The dpi matters because of whole pixels: 10 points at 96 dpi are 13 px, which is 9.75
    // points, yet the chooser must start at 10.0 and not at 9.7 or 9.8.
    const ChooserFont f =
        initialChooserFont({QStringLiteral(u"ＭＳ Ｐゴシック"), c.size, c.weight, c.italic}, c.dpi);
    EXPECT_EQ(f.face, QStringLiteral(u"ＭＳ Ｐゴシック"));
    EXPECT_EQ(f.tenths, c.tenths);
    EXPECT_EQ(f.weight, c.weight);
    EXPECT_EQ(f.italic, c.italicShown);
  }
}

TEST_F(SettingsDialogTest, FontChooserStartsUprightForItalicTwoAndStoresItsChoice) {
  seed("italic", 2);
  seed("fontname", "IPAGothic");
  // The name as the chooser's list spells it, needed to find the row and to compare with what is
  // stored. An empty result means that the face is not listed.
  const QString pGothic = listedFaceFor(QStringLiteral("IPAPGothic"), chooserFaces());
  ASSERT_FALSE(pGothic.isEmpty());
  EXPECT_TRUE(run([&](SettingsDialog* d) {
    // Queued from within the running step and before the font button is clicked, since that click
    // returns only after the chooser has closed.
    script.then<FontChooserDialog>([&](FontChooserDialog* chooser) {
      EXPECT_EQ(chooser->parentWidget(), d);
      EXPECT_TRUE(chooser->isModal());
      EXPECT_EQ(chooser->windowTitle(), QStringLiteral(u"フォント"));
      EXPECT_EQ(test::chooserList(chooser, "styles")->currentItem()->text(),
                QStringLiteral(u"標準"));
      EXPECT_EQ(test::chooserSizeField(chooser)->text(), "12");
      test::selectRow(test::chooserList(chooser, "faces"), pGothic);
      test::selectRow(test::chooserList(chooser, "sizes"), "20");
      // Accepting hands the choice to the settings dialog; the OK that follows there writes it.
      chooser->accept();
    });
    click(d, res::kFontButton);
    click(d, res::kIdOk);
  }));
  EXPECT_EQ(stored("fontname").toString(), pGothic);
  EXPECT_EQ(stored("fontsize").toInt(), 20);
  // The stored 2 is gone: an accepted chooser replaces it with the style it showed, here upright.
  EXPECT_EQ(stored("italic").toInt(), 0);
  EXPECT_EQ(stored("bold").toInt(), 400);
}

// The chooser has only normal and bold to show: 500 appears as normal, 600 and 800 as bold. The
// exact weight is kept until a style is picked, which then writes 400 or 700.
TEST_F(SettingsDialogTest, FontChooserOkKeepsAStoredWeightUntilAStyleIsChosen) {
  struct Case {
    int stored;
    const char16_t* shown;
    const char16_t* chosen;  // nullptr: OK without touching the styles
    int written;
  };
  const Case cases[] = {
      {600, u"太字", nullptr, 600}, {800, u"太字", nullptr, 800},      {500, u"標準", nullptr, 500},
      {600, u"太字", u"標準", 400}, {800, u"太字", u"太字 斜体", 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    test::clearConfig();
    seed("bold", c.stored);
    seed("fontname", "IPAGothic");
    EXPECT_TRUE(run([&](SettingsDialog* d) {
      script.then<FontChooserDialog>([&](FontChooserDialog* chooser) {
        QListWidget* styles = test::chooserList(chooser, "styles");
        EXPECT_EQ(styles->currentItem()->text(), QString::fromUtf16(c.shown));
        // Picking a style gives up the stored weight even if the new style is bold too: 800 with
        // bold italic chosen becomes 700.
        if (c.chosen) test::selectRow(styles, QString::fromUtf16(c.chosen));
        chooser->accept();
      });
      click(d, res::kFontButton);
      click(d, res::kIdOk);
    }));
    EXPECT_EQ(stored("bold").toInt(), c.written);
    EXPECT_EQ(stored("fontname").toString(), "IPAGothic");
  }
}

// OK in the settings dialog still writes its values after the chooser was cancelled, so they must
// be the ones it was opened with.
TEST_F(SettingsDialogTest, CancelledFontChooserChangesNothing) {
  seed("bold", 600);
  seed("fontsize", 30);
  EXPECT_TRUE(run([this](SettingsDialog* d) {
    script.then<FontChooserDialog>([](FontChooserDialog* chooser) { chooser->reject(); });
    click(d, res::kFontButton);
    click(d, res::kIdOk);
  }));
  EXPECT_EQ(stored("bold").toInt(), 600);
  EXPECT_EQ(stored("fontsize").toInt(), 30);
}

TEST(FontChooserTest, OffersTheCommonSizesAndTakesOnlyEightToSeventyTwo) {
  FontChooserDialog chooser(initialChooserFont({QStringLiteral("IPAMincho"), 12, 400, 0}, 96), 96);
  QStringList sizes;
  QListWidget* list = test::chooserList(&chooser, "sizes");
  for (int i = 0; i < list->count(); ++i) sizes << list->item(i)->text();
  EXPECT_EQ(sizes.join(' '), "8 9 10 11 12 14 16 18 20 22 24 26 28 36 48 72");

  struct Case {
    const char16_t* typed;
    int tenths;  // 0: refused
  };
  // Full-width digits and surrounding blanks are accepted. The limits apply to the typed value
  // before any rounding: 7.9 is refused although it would round to 8, and so is 72.5.
  const Case cases[] = {
      {u"8", 80},  {u"72", 720}, {u"10.5", 105}, {u"１３", 130}, {u" 9 ", 90},
      {u"7", 0},   {u"7.9", 0},  {u"72.5", 0},   {u"100", 0},    {u"0", 0},
      {u"-12", 0}, {u"", 0},     {u"abc", 0},
  };
  for (const Case& c : cases) {
    const QString typed = QString::fromUtf16(c.typed);
    SCOPED_TRACE(typed.toStdString());
    // A new chooser for each case, so an earlier acceptance or an earlier size cannot carry over.
    FontChooserDialog d(initialChooserFont({QStringLiteral("IPAMincho"), 12, 400, 0}, 96), 96);
    // Has to exist before accept() is called, because a refused size brings up a message at that
    // point.
    ModalScript script;
    d.show();
    test::chooserSizeField(&d)->setText(typed);
    d.accept();
    if (c.tenths) {
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_EQ(d.chosen().tenths, c.tenths);
      EXPECT_TRUE(script.messages().empty());
    } else {
      // A refused size leaves the chooser open, with exactly one message shown.
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(script.messageTexts(),
                QStringList{QStringLiteral(u"サイズは 8 から 72 までの数値を入力してください。")});
    }
  }
}

TEST(FontChooserTest, EveryFaceHasTheFourStylesAndTheyDrawDifferently) {
  const QStringList faces = chooserFaces();
  // Also fails if the face is not installed, which the drawings further down depend on.
  ASSERT_TRUE(faces.contains(listedFaceFor(QStringLiteral("IPAMincho"), faces)));
  FontChooserDialog chooser(initialChooserFont({QStringLiteral("IPAMincho"), 12, 400, 0}, 96), 96);
  QListWidget* styles = test::chooserList(&chooser, "styles");
  for (const QString& face : faces) {
    test::selectRow(test::chooserList(&chooser, "faces"), face);
    ASSERT_EQ(styles->count(), 4) << face.toStdString();
    EXPECT_EQ(styles->item(0)->text(), QStringLiteral(u"標準"));
    EXPECT_EQ(styles->item(1)->text(), QStringLiteral(u"斜体"));
    EXPECT_EQ(styles->item(2)->text(), QStringLiteral(u"太字"));
    EXPECT_EQ(styles->item(3)->text(), QStringLiteral(u"太字 斜体"));
  }
  // The IPA faces have no bold or italic of their own: the saver must synthesise them, at the
  // smallest and the largest size (Qt stops making bold at 64 pixels unless told otherwise).
  for (int size : {8, 12, 72}) {
    SCOPED_TRACE(size);
    QList<QImage> drawn;
    for (int style = 0; style < 4; ++style) {
      Settings s;
      s.fontname = QStringLiteral("IPAMincho");
      s.fontsize = size;
      // The number follows the order of the style list: 0 normal, 1 italic, 2 bold, 3 bold italic.
      // Style 3 thus gives weight 700 and italic 1.
      s.bold = style >= 2 ? 700 : 400;
      s.italic = style % 2;
      drawn << test::drawnSaying(s);
    }
    // Compares each pair once, six in all, so a style that falls back to another one's drawing is
    // caught.
    for (int a = 0; a < 4; ++a) {
      for (int b = a + 1; b < 4; ++b)
        EXPECT_FALSE(drawn[a] == drawn[b]) << "style " << a << " draws as style " << b;
    }
  }
}

// Faces that cannot show Japanese are listed too, after those that can, and draw the sayings'
// characters through the Japanese face the display font falls back to.
TEST(FontChooserTest, FacesWithoutJapaneseComeLastAndDrawJapaneseByFallback) {
  const QStringList faces = chooserFaces();
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  // The list should be in two blocks. From the first face without Japanese on, no face with
  // Japanese may follow.
  const auto firstOther = std::find_if(faces.begin(), faces.end(),
                                       [&](const QString& f) { return !japanese.contains(f); });
  if (firstOther == faces.end()) GTEST_SKIP() << "no face without Japanese is installed";
  for (auto it = firstOther; it != faces.end(); ++it) {
    EXPECT_FALSE(japanese.contains(*it)) << it->toStdString() << " listed after other faces";
  }
  // The ink of the Japanese characters: the fallback face's. The line's own face sets the
  // baseline, so the characters are drawn well clear of the picture's top.
  const auto inkOf = [](const QString& face) {
    Settings s;
    s.fontname = face;
    s.fontsize = 24;
    // White text on black makes the sum of the grey values a measure of the ink. It is at most 200
    // x 100 x 255 = 5,100,000, which fits an int.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    ImageSurface surface(image, 96);
    const DisplayFont display = createDisplayFont(s, surface.currentFont(), 96);
    // Gets a pointer into display, which stays in scope until the text has been drawn.
    surface.selectFont(&display.font);
    // Without a filled text background, only the characters themselves add to the sum.
    surface.setBkMode(BackgroundMode::Transparent);
    surface.setTextColor(kWhite);
    surface.textOut(2, 40, unicodeToCp932(QStringLiteral(u"明朝あ")));
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y));
    }
    return ink;
  };
  // The yardstick: a face that falls back for these characters should leave about as much ink as
  // this one drawn directly.
  const int fallback = inkOf(QStringLiteral("IPAGothic"));
  int compared = 0;
  for (auto it = firstOther; it != faces.end(); ++it) {
    QFont font(*it);
    // 24 points at 96 dpi are 32 pixels, the size that inkOf() draws.
    font.setPixelSize(32);
    // Some faces carry a few of these characters themselves and draw them.
    const QRawFont raw = QRawFont::fromFont(font);
    // One character of its own is enough to leave a face out, as its ink would then mix two
    // designs.
    if (raw.supportsCharacter(U'明') || raw.supportsCharacter(U'朝') ||
        raw.supportsCharacter(U'あ')) {
      continue;
    }
    // Allows two per cent either way, for example 2,000 on a sum of 100,000.
    EXPECT_NEAR(inkOf(*it), fallback, fallback / 50) << it->toStdString();
    ++compared;
  }
  // If all the faces had been left out, the loop would have checked nothing and still passed.
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace tolvani
