/*
 * Runs the settings readers, the dialog writer and the password flag lookup against real files on
 * disk. Most tests first fill the per-user store, through a separate QSettings object or as raw
 * text, and then read it back through a SettingsStore; the flag tests write to the system folder
 * instead. Both places are built from XDG_CONFIG_HOME and XDG_CONFIG_DIRS, so these must be set
 * before a test runs. The files are shared state between tests: the fixture empties the user store
 * around each one, while the flag tests delete their own system file.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <functional>

#include "platform/auth/password_flag.h"
#include "platform/auth/password_services.h"

namespace tolvani {
namespace {

// Every test starts from an empty per-user store under the test's private config home.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    // The organisation and application names here must agree with filePath(), since tests mix
    // access through QSettings with access to the raw file.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Tolvani_Saver", "ScreenSaver");
    s.clear();
    s.sync();
  }
  static void put(const char* name, const QVariant& value) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Tolvani_Saver", "ScreenSaver");
    // The prefix puts the value in the [Config] group, and the sync below brings it to disk before
    // a test opens its store.
    s.setValue(QStringLiteral("Config/") + name, value);
    s.sync();
  }
  static QString filePath() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tolvani_Saver/ScreenSaver.conf";
  }
  // The store's file as a user edited it by hand.
  static void writeFile(const char* text) {
    // QSettings may not have created the folder yet, and opening a file for writing does not
    // create it.
    QDir().mkpath(QFileInfo(filePath()).path());
    QFile f(filePath());
    // A failed ASSERT leaves only this helper; the calling test goes on. The file is closed when
    // the helper returns, so the text is on disk before a store is built.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
};

TEST_F(SettingsTest, EachReaderHasItsOwnDefaults) {
  SettingsStore store;
  const Settings saver = readSaverSettings(store);
  EXPECT_EQ(saver.number, 7);
  EXPECT_EQ(saver.speed, 100);
  // The default sayings file is an absolute path in the home folder, so it does not depend on the
  // working directory.
  EXPECT_EQ(saver.ref, QDir::home().absoluteFilePath("tolvani.txt"));
  EXPECT_TRUE(QDir::isAbsolutePath(saver.ref));
  EXPECT_EQ(saver.serious, 0);
  EXPECT_EQ(saver.original, 0);
  EXPECT_EQ(saver.relief, 1);
  EXPECT_EQ(saver.emode, 0);

  const Settings font = readDisplayFontSettings(store);
  EXPECT_EQ(font.fontname, "System");
  EXPECT_EQ(font.fontsize, 12);
  EXPECT_EQ(font.bold, 400);
  EXPECT_EQ(font.italic, 0);

  const Settings preview = readPreviewSettings(store);
  EXPECT_EQ(preview.fontname, QString::fromUtf8("ＭＳ\u3000明朝"));
  EXPECT_EQ(preview.fontsize, 16);

  const Settings dialog = readDialogSettings(store);
  EXPECT_EQ(dialog.fontname, "System");
  EXPECT_EQ(dialog.fontsize, 12);
  EXPECT_EQ(dialog.relief, 1);
  EXPECT_EQ(dialog.ref, saver.ref);
  // Reading never stores a default.
  EXPECT_FALSE(QFile::exists(filePath()));
}

// Which values each reader takes from the store; the others keep the record's initial values.
TEST_F(SettingsTest, EachReaderReadsOnlyItsOwnValues) {
  // 33 is none of the initial values (7, 100, 12, 400, 0, 1), so a field that differs from a fresh
  // record must have been set by the reader. The two strings below differ from their initial
  // values too.
  for (const char* key : {"number", "speed", "fontsize", "bold", "italic", "serious", "original",
                          "relief", "emode"}) {
    put(key, 33);
  }
  put("fontname", "F");
  put("ref", "/r.txt");
  // Names come out in the order of the note calls, not in the order stored; the expected strings
  // below follow that order.
  const auto readKeys = [](const Settings& s) {
    const Settings initial;
    std::string keys;
    const auto note = [&keys](bool read, const char* key) {
      if (read) keys += std::string(keys.empty() ? "" : " ") + key;
    };
    note(s.number != initial.number, "number");
    note(s.speed != initial.speed, "speed");
    note(s.fontsize != initial.fontsize, "fontsize");
    note(s.fontname != initial.fontname, "fontname");
    note(s.ref != initial.ref, "ref");
    note(s.bold != initial.bold, "bold");
    note(s.italic != initial.italic, "italic");
    note(s.serious != initial.serious, "serious");
    note(s.original != initial.original, "original");
    note(s.relief != initial.relief, "relief");
    note(s.emode != initial.emode, "emode");
    return keys;
  };
  SettingsStore store;
  EXPECT_EQ(readKeys(readSaverSettings(store)), "number speed ref serious original relief emode");
  EXPECT_EQ(readKeys(readDisplayFontSettings(store)), "fontsize fontname bold italic");
  EXPECT_EQ(readKeys(readPreviewSettings(store)), "fontsize fontname bold italic");
  EXPECT_EQ(readKeys(readDialogSettings(store)),
            "number speed fontsize fontname ref bold italic serious original relief emode");
  // Before any reading, a record holds the dialog's defaults and no sayings file.
  const Settings initial;
  EXPECT_EQ(initial.number, 7);
  EXPECT_EQ(initial.speed, 100);
  EXPECT_EQ(initial.fontsize, 12);
  EXPECT_EQ(initial.fontname, "System");
  EXPECT_EQ(initial.bold, 400);
  EXPECT_EQ(initial.relief, 1);
  EXPECT_TRUE(initial.ref.isEmpty());
}

TEST_F(SettingsTest, StoredValuesPassThroughUnchanged) {
  // Flags are not reduced to 0 or 1, weights not rounded to 400 or 700, and a negative number is
  // not clamped.
  put("italic", 2);
  put("serious", 5);
  put("bold", 600);
  // QSettings quotes a string with a comma when it writes it, so this name comes back as one
  // string and not as a list.
  put("fontname", QString::fromUtf8("ＭＳ Ｐゴシック, 100%"));
  put("number", -3);
  SettingsStore store;
  EXPECT_EQ(readDisplayFontSettings(store).italic, 2);
  EXPECT_EQ(readSaverSettings(store).serious, 5);
  EXPECT_EQ(readDisplayFontSettings(store).bold, 600);
  EXPECT_EQ(readPreviewSettings(store).fontname, QString::fromUtf8("ＭＳ Ｐゴシック, 100%"));
  EXPECT_EQ(readSaverSettings(store).number, -3);
}

TEST_F(SettingsTest, AValueOfTheWrongTypeReadsAsThatReadersDefault) {
  // The same bad fontsize gives 12 in one reader and 16 in another. "12abc" is not cut down to 12,
  // and 99999999999 does not fit a 32-bit int. relief=0 is valid and must not be taken for a
  // missing value, whose default is 1.
  writeFile("[Config]\nfontsize=abc\nnumber=12abc\nspeed=99999999999\nemode=\nrelief=0\n");
  SettingsStore store;
  EXPECT_EQ(readDisplayFontSettings(store).fontsize, 12);
  EXPECT_EQ(readPreviewSettings(store).fontsize, 16);
  EXPECT_EQ(readSaverSettings(store).number, 7);
  EXPECT_EQ(readSaverSettings(store).speed, 100);
  EXPECT_EQ(readSaverSettings(store).emode, 0);
  EXPECT_EQ(readSaverSettings(store).relief, 0);
}

TEST_F(SettingsTest, AHandEditedValueWithUnquotedCommasReadsAsWritten) {
  // QSettings splits an unquoted value at its commas and drops the blanks around them. The font
  // name has a comma with a blank and one without, so no single separator could rebuild it from
  // the list. The ref in [General] must not be picked up.
  writeFile(
      "[General]\nref=/elsewhere\n[Config]\nref=/home/u/a,b.txt\n"
      "fontname=Noto Sans, CJK JP,x\nspeed=1,2\n");
  SettingsStore store;
  EXPECT_EQ(readSaverSettings(store).ref, "/home/u/a,b.txt");
  EXPECT_EQ(readDisplayFontSettings(store).fontname, "Noto Sans, CJK JP,x");
  EXPECT_EQ(readSaverSettings(store).speed, 100);  // "1,2" is no number
}

TEST_F(SettingsTest, AListWhoseLineHoldsQuotesIsJoinedWithCommaAndBlank) {
  // The quotes keep the first comma inside its item, so the list is "/a,b" and "c.txt", and
  // joining adds the blank after the second comma.
  writeFile("[Config]\nref=\"/a,b\",c.txt\n");
  SettingsStore store;
  EXPECT_EQ(readSaverSettings(store).ref, "/a,b, c.txt");
}

TEST_F(SettingsTest, WriterStoresNumbersAsNumbersAndSpeedOnlyWhenChosen) {
  Settings v;
  v.number = 3;
  v.speed = 0;  // the slider was not moved
  v.ref = "/tmp/x.txt";
  v.fontname = QString::fromUtf8("ＭＳ\u3000明朝");
  v.fontsize = 20;
  v.bold = 700;
  v.emode = 8;
  {
    SettingsStore store;
    writeDialogSettings(store, v);
    EXPECT_TRUE(store.sync());
  }
  SettingsStore store;
  const Settings back = readDialogSettings(store);
  EXPECT_EQ(back.number, 3);
  // The 0 in the record leaves no key behind, so the reader falls back to its default.
  EXPECT_EQ(back.speed, 100);  // not written
  EXPECT_EQ(back.ref, "/tmp/x.txt");
  EXPECT_EQ(back.fontname, v.fontname);
  EXPECT_EQ(back.bold, 700);
  EXPECT_EQ(back.emode, 8);

  QFile f(filePath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("[Config]"));
  EXPECT_TRUE(text.contains("number=3\n"));
  // Reading back 100 could also mean an unreadable value; the raw text shows that there is no key
  // at all.
  EXPECT_FALSE(text.contains("speed="));

  v.speed = 250;
  writeDialogSettings(store, v);
  store.sync();
  EXPECT_EQ(readSaverSettings(SettingsStore()).speed, 250);
}

TEST_F(SettingsTest, PasswordFlagComesOnlyFromTheSystemConfiguration) {
  put("ScreenSaveUsePassword", 1);
  {
    // The scope ends before the check, so the destructor has written the value out. The user store
    // now holds the flag in both groups, and neither may count.
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, "Tolvani_Saver", "ScreenSaver");
    user.setValue("desktop/ScreenSaveUsePassword", 1);
  }
  EXPECT_FALSE(systemPasswordFlagSet());

  // The variable is used as one folder, so it must not hold a colon-separated list.
  const QString dir = qEnvironmentVariable("XDG_CONFIG_DIRS") + "/Tolvani_Saver";
  QDir().mkpath(dir);
  // Plain zeros leave the flag off, also padded or doubled as in " 0 " and 00, but the list "0, 0"
  // sets it. 4294967296 is 2^32, which would become 0 if cut to 32 bits. \x30 is the INI escape
  // for the digit 0, yet it counts as set.
  const struct {
    const char* content;
    bool set;
  } cases[] = {
      {"[desktop]\nScreenSaveUsePassword=1\n", true},
      {"[desktop]\nScreenSaveUsePassword=0\n", false},
      {"[desktop]\n", false},
      {"[desktop]\nScreenSaveUsePassword=yes\n", true},
      {"[desktop]\nScreenSaveUsePassword=\n", false},
      {"[desktop]\nScreenSaveUsePassword=\" 0 \"\n", false},
      {"[desktop]\nScreenSaveUsePassword=00\n", false},
      // Any other value, of any type QSettings knows, turns the lock on.
      {"[desktop]\nScreenSaveUsePassword=-1\n", true},
      {"[desktop]\nScreenSaveUsePassword=4294967296\n", true},
      {"[desktop]\nScreenSaveUsePassword=1, 1\n", true},
      {"[desktop]\nScreenSaveUsePassword=0, 0\n", true},
      {"[desktop]\nScreenSaveUsePassword=@Rect(0 0 1 1)\n", true},
      {"[desktop]\nScreenSaveUsePassword=@Invalid()\n", true},
      {"[desktop]\nScreenSaveUsePassword=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\0)\n", true},
      {"[desktop]\nScreenSaveUsePassword=@ByteArray(0)\n", false},
      {"[desktop]\nScreenSaveUsePassword=@ByteArray(1)\n", true},
      {"[desktop]\nScreenSaveUsePassword=\\x30\n", true},
      // Set by any line that names it, also one that a later line overrides.
      {"[desktop]\nScreenSaveUsePassword=1\nScreenSaveUsePassword=0\n", true},
      {"[General]\ndesktop\\ScreenSaveUsePassword=1\n", true},
      {"[Config]\nScreenSaveUsePassword=1\n[desktop]\n", false},
  };
  int age = 0;
  for (const auto& c : cases) {
    QFile f(dir + "/ScreenSaver.conf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.content);
    // The bytes must be out before the time is set, since a write left until close() would stamp
    // the file with the current time again.
    f.flush();
    // Qt keeps a parsed file while its size and time stay: give every case a time of its own.
    f.setFileTime(QDateTime::currentDateTime().addSecs(++age * 10),
                  QFileDevice::FileModificationTime);
    f.close();
    EXPECT_EQ(systemPasswordFlagSet(), c.set) << c.content;
  }
  // TearDown clears only the user store, so the system file has to go here. A missing file then
  // means no lock.
  QFile::remove(dir + "/ScreenSaver.conf");
  EXPECT_FALSE(systemPasswordFlagSet());
}

// A flag file that is there but cannot be read locks, and nothing waits for it: a FIFO in its
// place would block a plain open for ever.
TEST_F(SettingsTest, AFlagFileThatCannotBeReadLocks) {
  const std::string dir = qEnvironmentVariable("XDG_CONFIG_DIRS").toStdString() + "/Tolvani_Saver";
  QDir().mkpath(QString::fromStdString(dir));
  const std::string path = systemPasswordFlagPath();
  // The cases below create and remove whatever is at this path, so the test stops if it is not the
  // expected one.
  ASSERT_EQ(path, dir + "/ScreenSaver.conf");
  const struct {
    const char* name;
    std::function<bool()> make;
  } cases[] = {
      {"FIFO", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }},
      {"folder", [&] { return ::mkdir(path.c_str(), 0700) == 0; }},
      {"loop of links", [&] { return ::symlink(path.c_str(), path.c_str()) == 0; }},
      {"no permission",
       [&] {
         QFile f(QString::fromStdString(path));
         // The content says 0, so only the failure to read can make the result true. The mode
         // changes while the file is still open, which does not stop buffered bytes from being
         // written on close.
         return f.open(QIODevice::WriteOnly) && f.write("[desktop]\nScreenSaveUsePassword=0\n") &&
                ::chmod(path.c_str(), 0) == 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make());
    // Root reads any file whatever its mode.
    if (std::string(c.name) != "no permission" || ::geteuid() != 0) {
      EXPECT_TRUE(passwordFlagSetIn(path));
    }
    // remove() takes a file, an empty folder or the link itself, and the next case can only be
    // made once the path is free.
    ASSERT_TRUE(::remove(path.c_str()) == 0);
  }
  // With nothing at the path the flag is off: absent and unreadable are different results.
  EXPECT_FALSE(passwordFlagSetIn(path));
}

}  // namespace
}  // namespace tolvani
