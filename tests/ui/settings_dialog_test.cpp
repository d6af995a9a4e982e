#include "ui/settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "res/dialog_templates.h"
#include "saver/erase_transitions.h"
#include "settings/settings.h"
#include "ui/dialog_builder.h"
#include "ui/font_choice.h"
#include "ui/modal_script.h"
#include "ui/ui_test_support.h"
#include "ui/up_down_control.h"

namespace tolvani {
namespace {

using test::ModalScript;

QStringList storedKeys() {
  QStringList keys = test::rawConfig()->childKeys();
  keys.sort();
  return keys;
}

QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

const QStringList kTenKeys = sorted({"number", "fontsize", "fontname", "ref", "bold", "italic",
                                     "serious", "original", "relief", "emode"});

void click(QWidget* dialog, int id) { control<QPushButton>(dialog, id)->click(); }

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::clearConfig(); }
  void TearDown() override { test::clearConfig(); }

  void seed(const char* key, const QVariant& value) {
    auto s = test::rawConfig();
    s->setValue(QLatin1String(key), value);
    s->sync();
  }
  QVariant stored(const char* key) { return test::rawConfig()->value(QLatin1String(key)); }

  // Runs the dialog as settings mode does, with step acting on it.
  bool run(std::function<void(SettingsDialog*)> step) {
    script.then<SettingsDialog>(std::move(step));
    SettingsStore store;
    return runSettingsDialog(store, nullptr);
  }

  ModalScript script;
};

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
    if (c.storedSpeed.isValid()) expected = sorted(expected << "speed");
    EXPECT_EQ(storedKeys(), expected);
    EXPECT_EQ(stored("speed"), c.storedSpeed);
    EXPECT_EQ(stored("number").toInt(), 7);
    EXPECT_EQ(stored("fontsize").toInt(), 12);
    EXPECT_EQ(stored("fontname").toString(), "System");
    EXPECT_EQ(stored("ref").toString(), defaultSayingsPath());
    EXPECT_EQ(stored("bold").toInt(), 400);
    EXPECT_EQ(stored("italic").toInt(), 0);
    EXPECT_EQ(stored("serious").toInt(), 0);
    EXPECT_EQ(stored("original").toInt(), 0);
    EXPECT_EQ(stored("relief").toInt(), 1);
    EXPECT_EQ(stored("emode").toInt(), 0);
  }
}

TEST_F(SettingsDialogTest, StoredValuesBeyondTheChoicesAreShownAndWrittenBack) {
  seed("bold", 600);
  seed("italic", 2);
  seed("emode", 12);
  seed("serious", 5);
  seed("number", 42);
  EXPECT_TRUE(run([](SettingsDialog* d) {
    EXPECT_EQ(control<QComboBox>(d, res::kEffectList)->currentIndex(), -1);
    EXPECT_TRUE(control<QCheckBox>(d, res::kSeriousCheck)->isChecked());
    EXPECT_EQ(control<QLineEdit>(d, res::kCountField)->text(), "42");
    click(d, res::kIdOk);
  }));
  EXPECT_EQ(stored("bold").toInt(), 600);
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
         QWheelEvent wheel(at, s->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(s, &wheel);
       },
       0},
      // What a drag of the thumb does to the slider, without aiming the mouse at the thumb.
      {"drag",
       [](QSlider* s) {
         s->setSliderDown(true);
         s->setSliderPosition(200);
         s->setSliderDown(false);
       },
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::clearConfig();
    int shown = -1;
    EXPECT_TRUE(run([&](SettingsDialog* d) {
      auto* slider = control<QSlider>(d, res::kSpeedSlider);
      ASSERT_EQ(slider->value(), 100);
      c.move(slider);
      shown = slider->value();
      click(d, res::kIdOk);
    }));
    EXPECT_EQ(stored("speed").toInt(), c.expected ? c.expected : shown);
    if (!c.expected) {
      EXPECT_GT(shown, 100);
    }
  }
}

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
      control<QLineEdit>(d, res::kCountField)->setText("20");
      control<QCheckBox>(d, res::kSeriousCheck)->click();
      QTest::keyClick(control<QSlider>(d, res::kSpeedSlider), Qt::Key_Right);
      c.leave(d);
    }));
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
  const Case cases[] = {
      {"100", true, "1"},  {"1", false, "100"}, {"50", true, "51"},
      {"50", false, "49"}, {"150", true, "1"},
  };
  for (const Case& c : cases) {
    for (bool byKey : {true, false}) {
      SCOPED_TRACE(
          (c.start + (c.up ? " up" : " down") + (byKey ? " by key" : " by button")).toStdString());
      SettingsDialog d;
      d.show();
      auto* field = control<QLineEdit>(&d, res::kCountField);
      auto* spin = control<UpDownControl>(&d, res::kCountSpin);
      ASSERT_EQ(spin->buddy(), field);
      field->setText(c.start);
      if (byKey) {
        QTest::keyClick(field, c.up ? Qt::Key_Up : Qt::Key_Down);
      } else {
        (c.up ? spin->upButton() : spin->downButton())->click();
      }
      EXPECT_EQ(field->text(), c.expected);
    }
  }
}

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
    const size_t before = script.messages().size();
    EXPECT_FALSE(run([&](SettingsDialog* d) {
      auto* field = control<QLineEdit>(d, res::kCountField);
      field->setText(c.typed);
      click(d, res::kIdOk);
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
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(combo->itemText(i), QString::fromUtf8(kEraseEffectTexts[i]));
    EXPECT_EQ(combo->currentIndex(), 3);
    QTest::keyClick(combo, Qt::Key_Down);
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

TEST(FontChoiceTest, ChoiceIsStoredInWholePointsAndTwoWeights) {
  struct Case {
    double points;
    int weight;
    bool italic;
    int size, storedWeight, storedItalic;
  };
  const Case cases[] = {
      {10.5, 400, false, 10, 400, 0}, {12, 600, false, 12, 400, 0}, {12, 700, false, 12, 700, 0},
      {12, 800, true, 12, 400, 1},    {7.5, 400, false, 8, 400, 0}, {96, 400, false, 72, 400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    QFont f(QStringLiteral("IPAGothic"));
    f.setPointSizeF(c.points);
    f.setWeight(QFont::Weight(c.weight));
    f.setItalic(c.italic);
    const FontChoice choice = fontChoiceOf(f, 96);
    EXPECT_EQ(choice.name, "IPAGothic");
    EXPECT_EQ(choice.size, c.size);
    EXPECT_EQ(choice.weight, c.storedWeight);
    EXPECT_EQ(choice.italic, c.storedItalic);
  }
}

TEST(FontChoiceTest, InitialChoiceComesFromTheStoredValues) {
  struct Case {
    QString name;
    int size, weight, italic, dpi;
    QString family;
    double points;
    bool italicShown;
  };
  const Case cases[] = {
      {"System", 12, 400, 0, 96, "IPAGothic", 12, false},
      {"ＭＳ Ｐゴシック", 10, 700, 1, 96, "IPAPGothic", 9.75, true},  // 13 px at 96 dpi
      {"ＭＳ　明朝", 12, 400, 2, 120, "IPAMincho", 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QFont f = initialChooserFont(c.name, c.size, c.weight, c.italic, c.dpi);
    EXPECT_EQ(f.family(), c.family);
    EXPECT_DOUBLE_EQ(f.pointSizeF(), c.points);
    EXPECT_EQ(f.weight(), c.weight);
    EXPECT_EQ(f.italic(), c.italicShown);
  }
  // A face name is cut to 31 bytes, between characters.
  EXPECT_EQ(truncateToCp932Bytes(QString(20, u'字'), 31), QString(15, u'字'));
}

TEST_F(SettingsDialogTest, FontChooserStartsUprightForItalicTwoAndStoresItsChoice) {
  seed("italic", 2);
  seed("fontname", "IPAGothic");
  EXPECT_TRUE(run([this](SettingsDialog* d) {
    script.then<QFontDialog>([](QFontDialog* chooser) {
      EXPECT_FALSE(chooser->currentFont().italic());
      EXPECT_EQ(chooser->currentFont().pointSize(), 12);
      EXPECT_EQ(chooser->currentFont().family(), "IPAGothic");
      EXPECT_TRUE(chooser->testOption(QFontDialog::ScalableFonts));
      QFont f(QStringLiteral("IPAPGothic"));
      f.setPointSize(20);
      chooser->setCurrentFont(f);
      chooser->accept();
    });
    click(d, res::kFontButton);
    click(d, res::kIdOk);
  }));
  EXPECT_EQ(stored("fontname").toString(), "IPAPGothic");
  EXPECT_EQ(stored("fontsize").toInt(), 20);
  EXPECT_EQ(stored("italic").toInt(), 0);
  EXPECT_EQ(stored("bold").toInt(), 400);
}

TEST_F(SettingsDialogTest, CancelledFontChooserChangesNothing) {
  seed("bold", 600);
  seed("fontsize", 30);
  EXPECT_TRUE(run([this](SettingsDialog* d) {
    script.then<QFontDialog>([](QFontDialog* chooser) { chooser->reject(); });
    click(d, res::kFontButton);
    click(d, res::kIdOk);
  }));
  EXPECT_EQ(stored("bold").toInt(), 600);
  EXPECT_EQ(stored("fontsize").toInt(), 30);
}

}  // namespace
}  // namespace tolvani
