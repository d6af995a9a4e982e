// XScreenSaver's settings panel, read from the config file it reads, against the table of
// settings and the saver's own parser. The panel writes the line as XScreenSaver does: the
// <command> arguments always, and for each widget its option unless it is at its default.
// Whatever the panel shows must be what runs, whatever "tolvani /c" stored.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QXmlStreamReader>
#include <set>

#include "app/daemon_options.h"
#include "saver/erase_transitions.h"
#include "settings/setting_table.h"
#include "support/message_locale.h"

namespace tolvani {
namespace {

struct Choice {
  QString id;
  QString label;
  QString argSet;
};

struct Widget {
  QString element;  // number, boolean or select
  QString id;
  QString arg;                          // number: "-x %"
  QString argSet, argUnset;             // boolean
  int low = 0, high = 0, fallback = 0;  // number
  std::vector<Choice> choices;          // select
};

struct Config {
  QStringList commands;
  std::vector<Widget> widgets;
};

Config readConfig() {
  QFile file(QStringLiteral(TOLVANI_XSCREENSAVER_CONFIG));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  Config config;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto a = xml.attributes();
    const QString name = xml.name().toString();
    if (name == "command") {
      config.commands << a.value("arg").toString();
    } else if (name == "number" || name == "boolean" || name == "select") {
      Widget w;
      w.element = name;
      w.id = a.value("id").toString();
      w.arg = a.value("arg").toString();
      w.argSet = a.value("arg-set").toString();
      w.argUnset = a.value("arg-unset").toString();
      w.low = a.value("low").toInt();
      w.high = a.value("high").toInt();
      w.fallback = a.value("default").toInt();
      config.widgets.push_back(w);
    } else if (name == "option") {
      config.widgets.back().choices.push_back(
          {a.value("id").toString(), a.value("_label").toString(), a.value("arg-set").toString()});
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return config;
}

// The row whose option the widget sets.
const SettingEntry* entryOf(const Widget& w) {
  for (const SettingEntry& s : kSettingTable) {
    if (s.optionName && w.id == QLatin1String(s.optionName)) return &s;
  }
  return nullptr;
}

// A value the user gives one widget: a number, a box (0 or 1), or a choice's index.
struct PanelValue {
  const Widget* widget;
  int value;
};

// The widget's value when the panel opens on a line without its option.
int panelDefault(const Widget& w) {
  if (w.element == "number") return w.fallback;
  if (w.element == "boolean") return w.argSet.isEmpty() ? 1 : 0;
  for (size_t i = 0; i < w.choices.size(); ++i) {
    if (w.choices[i].argSet.isEmpty()) return int(i);
  }
  return 0;
}

// The arguments XScreenSaver's panel writes after the program's name.
QString panelLine(const Config& config, const PanelValue& chosen) {
  QStringList args = config.commands;
  for (const Widget& w : config.widgets) {
    const int v = &w == chosen.widget ? chosen.value : panelDefault(w);
    if (w.element == "number") {
      if (v != w.fallback) args << QString(w.arg).replace('%', QString::number(v));
    } else if (w.element == "boolean") {
      args << (v ? w.argSet : w.argUnset);
    } else {
      args << w.choices[v].argSet;
    }
  }
  args.removeAll(QString());
  return args.join(' ');
}

// What the show reads after the given arguments (which start with -root).
Settings readAfter(const QString& args, DaemonOptions* parsed = nullptr) {
  const DaemonOptions o = parseDaemonOptions(args.split(' ', Qt::SkipEmptyParts));
  if (parsed) *parsed = o;
  SettingsStore store;
  applyDaemonOverrides(o, store);
  Settings s = readSaverSettings(store);
  s.fontsize = readDisplayFontSettings(store).fontsize;
  return s;
}

class XScreenSaverConfig : public ::testing::Test {
 protected:
  // Stored values unlike every default, so that a value of the panel that does not run shows.
  void SetUp() override {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Tolvani_Saver", "ScreenSaver");
    s.clear();
    for (const auto& [k, v] : kStored) s.setValue(QStringLiteral("Config/") + k, v);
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
  static constexpr std::pair<const char*, int> kStored[] = {
      {"speed", 55},  {"number", 3},   {"fontsize", 20}, {"emode", 3},
      {"serious", 1}, {"original", 1}, {"relief", 0}};
  QByteArray stored_;
  QString file_;
  // The errors are checked as a Japanese session shows them.
  ScopedMessageLocale japanese_{"ja_JP.UTF-8"};
};

TEST_F(XScreenSaverConfig, EachOptionOfTheTableHasOneWidgetWithItsRangeAndDefault) {
  const Config config = readConfig();
  EXPECT_EQ(config.commands, (QStringList{"-root", "-panel"}));
  std::set<std::string> seen;
  for (const Widget& w : config.widgets) {
    SCOPED_TRACE(w.id.toStdString());
    const SettingEntry* entry = entryOf(w);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(seen.insert(entry->key).second);
    const int fallback = entry->numberDefaults[int(Reader::Dialog)];
    switch (entry->option) {
      case OptionKind::Number:
        EXPECT_EQ(w.element, "number");
        EXPECT_EQ(w.arg, QStringLiteral("-%1 %").arg(entry->optionName));
        EXPECT_EQ(w.low, entry->low);
        EXPECT_EQ(w.high, entry->high);
        EXPECT_EQ(w.fallback, fallback);
        break;
      case OptionKind::Switch:
        EXPECT_EQ(w.element, "boolean");
        EXPECT_EQ(panelDefault(w), fallback);
        break;
      case OptionKind::Choice:
        ASSERT_EQ(w.element, "select");
        ASSERT_EQ(int(w.choices.size()), entry->high - entry->low + 1);
        for (int i = entry->low; i <= entry->high; ++i) {
          EXPECT_EQ(w.choices[i].id, entry->choices[i]);
          EXPECT_EQ(w.choices[i].label, QString::fromUtf8(kEraseEffectTexts[i]));
        }
        EXPECT_EQ(panelDefault(w), fallback);
        break;
      case OptionKind::None:
        ADD_FAILURE() << "a widget for a setting without an option";
    }
  }
  int options = 0;
  for (const SettingEntry& s : kSettingTable) options += s.option != OptionKind::None;
  EXPECT_EQ(int(seen.size()), options);
}

// Each value of each widget, the others left as the panel opens: what the panel shows runs.
TEST_F(XScreenSaverConfig, EveryValueThePanelShowsIsWhatRuns) {
  const Config config = readConfig();
  int cases = 0;
  for (const Widget& w : config.widgets) {
    const SettingEntry* entry = entryOf(w);
    ASSERT_NE(entry, nullptr);
    std::vector<int> values;
    if (w.element == "number") {
      values = {w.low, w.low + 1, w.fallback, w.high - 1, w.high};
    } else if (w.element == "boolean") {
      values = {0, 1};
    } else {
      for (size_t i = 0; i < w.choices.size(); ++i) values.push_back(int(i));
    }
    for (const int v : values) {
      const QString line = panelLine(config, {&w, v});
      SCOPED_TRACE(line.toStdString());
      DaemonOptions parsed;
      const Settings s = readAfter(line, &parsed);
      ASSERT_EQ(parsed.form, DaemonOptions::Form::Ok) << parsed.error.toStdString();
      for (const Widget& other : config.widgets) {
        const SettingEntry* o = entryOf(other);
        // A choice's index is its setting's value (the test above holds the order).
        const int shown = &other == &w ? v : panelDefault(other);
        EXPECT_EQ(s.*(o->number), shown) << o->key;
      }
      ++cases;
    }
  }
  EXPECT_EQ(cases, 3 * 5 + 3 * 2 + 9);
}

// A line written by hand (xsecurelock's wrapper, or a user's own) has no -panel: what it
// leaves out keeps the stored setting.
TEST_F(XScreenSaverConfig, WithoutThePanelMarkerTheStoredSettingsStay) {
  const Settings s = readAfter("-root -speed 20 -transition fade");
  EXPECT_EQ(s.speed, 20);
  EXPECT_EQ(s.emode, 4);
  EXPECT_EQ(s.number, 3);
  EXPECT_EQ(s.fontsize, 20);
  EXPECT_EQ(s.serious, 1);
  EXPECT_EQ(s.original, 1);
  EXPECT_EQ(s.relief, 0);
  const Settings stored = readAfter("-root");
  EXPECT_EQ(stored.speed, 55);
  EXPECT_EQ(stored.emode, 3);
}

TEST_F(XScreenSaverConfig, NumbersOutsideTheirRangeAreRefused) {
  for (const SettingEntry& entry : kSettingTable) {
    if (entry.option != OptionKind::Number) continue;
    const QString option = QStringLiteral("-%1").arg(entry.optionName);
    for (const QString& v : {QString::number(entry.low - 1), QString::number(entry.high + 1),
                             QStringLiteral("x"), QString()}) {
      DaemonOptions parsed;
      readAfter("-root -panel " + option + " " + v, &parsed);
      EXPECT_EQ(parsed.form, DaemonOptions::Form::Bad) << option.toStdString() << v.toStdString();
      EXPECT_EQ(parsed.error, QStringLiteral("%1 には %2 から %3 までの整数が必要です。")
                                  .arg(option)
                                  .arg(entry.low)
                                  .arg(entry.high));
      EXPECT_TRUE(parsed.overrides.empty());
    }
  }
}

TEST_F(XScreenSaverConfig, TransitionsByNumberOrNameOnly) {
  EXPECT_EQ(readAfter("-root -transition 0").emode, 0);
  EXPECT_EQ(readAfter("--root --transition 8").emode, 8);
  for (const char* bad : {"-transition 9", "-transition -1", "-transition Fade", "-transition"}) {
    DaemonOptions parsed;
    readAfter(QStringLiteral("-root ") + bad, &parsed);
    EXPECT_EQ(parsed.form, DaemonOptions::Form::Bad) << bad;
  }
  DaemonOptions parsed;
  readAfter("-root -transition 9", &parsed);
  EXPECT_EQ(parsed.error,
            "-transition には 0 から 8 までの数か次の名前が必要です: vertical-stripes, "
            "horizontal-stripes, diagonal-stripes, circle, fade, vertical-scroll, "
            "horizontal-scroll, twist, random");
}

TEST_F(XScreenSaverConfig, TheLastOfRepeatedOptionsWinsAndUnknownOnesAreRefused) {
  const Settings s =
      readAfter("-root -speed 10 -number 5 -speed 20 -window-id 0x20 -serious -no-serious");
  EXPECT_EQ(s.speed, 20);
  EXPECT_EQ(s.number, 5);
  EXPECT_EQ(s.serious, 0);
  EXPECT_EQ(s.original, 1);  // untouched: stored
  // -panel anywhere in the line, once or twice, gives the same.
  EXPECT_EQ(readAfter("-root -original -panel").original, 1);
  EXPECT_EQ(readAfter("-root -panel -panel").original, 0);
  for (const char* bad : {"-bogus", "-Speed", "-no-speed", "-serious=1", "-no-", "-no-panel"}) {
    DaemonOptions parsed;
    readAfter(QStringLiteral("-root ") + bad + " -speed 10", &parsed);
    EXPECT_EQ(parsed.form, DaemonOptions::Form::Bad) << bad;
    EXPECT_EQ(parsed.error, QStringLiteral("不明な引数です: %1").arg(bad));
    EXPECT_TRUE(parsed.overrides.empty());
  }
}

}  // namespace
}  // namespace tolvani
