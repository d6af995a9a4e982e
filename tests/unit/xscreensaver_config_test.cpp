// The options that XScreenSaver's settings panel passes, read from the config file it reads,
// against the saver's own parser: each one is accepted after -root and reaches the settings
// the show reads, for that run only.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QXmlStreamReader>

#include "app/daemon_options.h"
#include "saver/erase_transitions.h"
#include "settings/settings.h"
#include "support/message_locale.h"

namespace tolvani {
namespace {

struct XmlOption {
  QString element;  // number, option or boolean
  QString id;
  QString label;
  QString arg;  // number: "-x %"; option: arg-set; boolean: arg-set or arg-unset
  bool unset = false;
  int low = 0, high = 0, fallback = 0;
};

std::vector<XmlOption> readConfig() {
  QFile file(QStringLiteral(TOLVANI_XSCREENSAVER_CONFIG));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::vector<XmlOption> options;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto a = xml.attributes();
    const QString name = xml.name().toString();
    if (name != "number" && name != "option" && name != "boolean") continue;
    XmlOption o{name, a.value("id").toString(), a.value("_label").toString(), {}};
    if (name == "number") {
      o.arg = a.value("arg").toString();
      o.low = a.value("low").toInt();
      o.high = a.value("high").toInt();
      o.fallback = a.value("default").toInt();
    } else {
      o.unset = a.hasAttribute("arg-unset");
      o.arg = a.value(o.unset ? "arg-unset" : "arg-set").toString();
    }
    options.push_back(o);
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return options;
}

// What the show reads after -root and the given panel arguments.
Settings readAfter(const QString& panelArgs, DaemonOptions* parsed = nullptr) {
  QStringList args{"-root"};
  args << panelArgs.split(' ', Qt::SkipEmptyParts);
  const DaemonOptions o = parseDaemonOptions(args);
  if (parsed) *parsed = o;
  SettingsStore store;
  applyDaemonOverrides(o, store);
  Settings s = readSaverSettings(store);
  s.fontsize = readDisplayFontSettings(store).fontsize;
  return s;
}

int settingOf(const Settings& s, const QString& id) {
  if (id == "speed") return s.speed;
  if (id == "number") return s.number;
  if (id == "fontsize") return s.fontsize;
  if (id == "serious") return s.serious;
  if (id == "original") return s.original;
  if (id == "relief") return s.relief;
  ADD_FAILURE() << "no setting for " << id.toStdString();
  return -1;
}

class XScreenSaverConfig : public ::testing::Test {
 protected:
  // Stored values unlike every default, so that an option that does not reach the show shows.
  void SetUp() override {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Tolvani_Saver", "ScreenSaver");
    s.clear();
    for (const auto& [k, v] : {std::pair{"speed", 55},
                               {"number", 3},
                               {"fontsize", 20},
                               {"emode", 6},
                               {"serious", 1},
                               {"original", 1},
                               {"relief", 0}}) {
      s.setValue(QStringLiteral("Config/") + k, v);
    }
    s.sync();
    file_ = s.fileName();
    stored_ = readFile(file_);
    ASSERT_FALSE(stored_.isEmpty());
  }
  void TearDown() override {
    // No option ever reaches the settings file.
    EXPECT_EQ(readFile(file_), stored_);
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Tolvani_Saver", "ScreenSaver");
    s.clear();
  }
  static QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QByteArray stored_;
  QString file_;
  // The errors are checked as a Japanese session shows them.
  ScopedMessageLocale japanese_{"ja_JP.UTF-8"};
};

TEST_F(XScreenSaverConfig, NumbersHaveTheDialogsRangesAndReachTheShow) {
  int numbers = 0;
  for (const XmlOption& o : readConfig()) {
    if (o.element != "number") continue;
    ++numbers;
    SCOPED_TRACE(o.id.toStdString());
    ASSERT_TRUE(o.arg.endsWith(" %"));
    const auto declared = std::find_if(std::begin(kNumberOptions), std::end(kNumberOptions),
                                       [&](const NumberOption& n) { return o.id == n.setting; });
    ASSERT_NE(declared, std::end(kNumberOptions));
    EXPECT_EQ(o.low, declared->low);
    EXPECT_EQ(o.high, declared->high);
    EXPECT_EQ(o.fallback, declared->fallback);
    for (const int v : {o.low, o.fallback, o.high}) {
      DaemonOptions parsed;
      const Settings s = readAfter(QString(o.arg).replace('%', QString::number(v)), &parsed);
      EXPECT_EQ(parsed.form, DaemonOptions::Form::Ok) << parsed.error.toStdString();
      EXPECT_EQ(settingOf(s, o.id), v);
    }
    for (const QString& v : {QString::number(o.low - 1), QString::number(o.high + 1),
                             QStringLiteral("x"), QString()}) {
      DaemonOptions parsed;
      readAfter(QString(o.arg).replace('%', v), &parsed);
      EXPECT_EQ(parsed.form, DaemonOptions::Form::Bad) << v.toStdString();
      EXPECT_EQ(parsed.error, QStringLiteral("%1 には %2 から %3 までの整数が必要です。")
                                  .arg(o.arg.section(' ', 0, 0))
                                  .arg(o.low)
                                  .arg(o.high));
    }
  }
  EXPECT_EQ(numbers, 3);  // speed, sayings per screen, font size
}

TEST_F(XScreenSaverConfig, TheNineTransitionsInTheDialogsOrderAndTexts) {
  std::vector<XmlOption> choices;
  for (const XmlOption& o : readConfig()) {
    if (o.element == "option") choices.push_back(o);
  }
  ASSERT_EQ(choices.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(choices[i].label, QString::fromUtf8(kEraseEffectTexts[i]));
    if (i == 0) {
      // The default passes nothing: what "tolvani /c" stored applies.
      EXPECT_TRUE(choices[i].arg.isEmpty());
      EXPECT_EQ(readAfter("").emode, 6);
      continue;
    }
    EXPECT_EQ(readAfter(choices[i].arg).emode, i);
  }
  EXPECT_EQ(readAfter("-transition 0").emode, 0);
  EXPECT_EQ(readAfter("--transition 8").emode, 8);
  for (const char* bad : {"-transition 9", "-transition -1", "-transition Fade", "-transition"}) {
    DaemonOptions parsed;
    readAfter(bad, &parsed);
    EXPECT_EQ(parsed.form, DaemonOptions::Form::Bad) << bad;
  }
}

TEST_F(XScreenSaverConfig, SwitchesTurnTheirSettingAwayFromTheDefault) {
  int switches = 0;
  for (const XmlOption& o : readConfig()) {
    if (o.element != "boolean") continue;
    ++switches;
    SCOPED_TRACE(o.id.toStdString());
    const auto declared = std::find_if(std::begin(kSwitchOptions), std::end(kSwitchOptions),
                                       [&](const SwitchOption& s) { return o.id == s.setting; });
    ASSERT_NE(declared, std::end(kSwitchOptions));
    // A box ticked by default passes its arg-unset when cleared, and the other way round.
    EXPECT_EQ(o.unset, declared->fallback == 1);
    EXPECT_EQ(settingOf(readAfter(o.arg), o.id), o.unset ? 0 : 1);
    // Both forms work whatever the stored value.
    EXPECT_EQ(settingOf(readAfter("-" + o.id), o.id), 1);
    EXPECT_EQ(settingOf(readAfter("-no-" + o.id), o.id), 0);
  }
  EXPECT_EQ(switches, 3);
}

TEST_F(XScreenSaverConfig, TheLastOfRepeatedOptionsWinsAndUnknownOnesAreRefused) {
  const Settings s =
      readAfter("-speed 10 -number 5 -speed 20 -window-id 0x20 -serious -no-serious");
  EXPECT_EQ(s.speed, 20);
  EXPECT_EQ(s.number, 5);
  EXPECT_EQ(s.serious, 0);
  EXPECT_EQ(s.original, 1);  // untouched: stored
  for (const char* bad : {"-bogus", "-Speed", "-no-speed", "-serious=1", "-no-"}) {
    DaemonOptions parsed;
    readAfter(QString(bad) + " -speed 10", &parsed);
    EXPECT_EQ(parsed.form, DaemonOptions::Form::Bad) << bad;
    EXPECT_EQ(parsed.error, QStringLiteral("不明な引数です: %1").arg(bad));
    EXPECT_TRUE(parsed.overrides.empty());
  }
}

}  // namespace
}  // namespace tolvani
