/*
 * Checks how a sayings file is parsed into a list, written back, and loaded or saved on disk. The
 * parser and writer tests work on byte strings alone, while the file tests go through a temporary
 * folder and compare raw bytes. A saying and its person take one line each, and the list keeps
 * them at the same index in texts and persons.
 */
#include "sayings_file/user_sayings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/file_access.h"

namespace tolvani {
namespace {

struct ParseCase {
  const char* name;
  std::string bytes;
  int count;
  // May hold more entries than count, since an unfinished pair is stored without being counted.
  std::vector<std::pair<std::string, std::string>> entries;  // leading entries of the list
};

TEST(ReadUserSayings, TextModeRulesAndPairCounting) {
  // A pair counts once its person line has ended: "A\nB" fills entry 0 yet gives 0. Only the one
  // CR directly before LF is dropped, so "B\r\r\n" yields "B\r". The literal after \x1A is split
  // because C would otherwise be read as another hex digit, and the NUL cases pass explicit
  // lengths because a plain literal would stop at the NUL.
  const ParseCase cases[] = {
      {"crlf", "A\r\nB\r\n", 1, {{"A", "B"}}},
      {"bare lf", "A\nB\n", 1, {{"A", "B"}}},
      {"no final line end", "A\nB", 0, {{"A", "B"}}},
      {"saying left over", "A\nB\nC\n", 1, {{"A", "B"}, {"C", ""}}},
      {"two empty lines", "\n\n", 1, {{"", ""}}},
      {"lone cr stays", "A\rx\nB\r\r\n", 1, {{"A\rx", "B\r"}}},
      {"0x1a ends input",
       "A\nB\n\x1A"
       "C\nD\n",
       1,
       {{"A", "B"}, {"", ""}}},
      {"empty", "", 0, {{"", ""}}},
      {"double-byte bytes untouched",
       "\x82\xa0\x5c\n\x81\x60\n",
       1,
       {{"\x82\xa0\x5c", "\x81\x60"}}},
      {"nul bytes kept", std::string("a\0b\nc\n", 6), 1, {{std::string("a\0b", 3), "c"}}},
  };
  for (const auto& c : cases) {
    UserSayingList list;
    EXPECT_EQ(readUserSayings(c.bytes, list), c.count) << c.name;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(list.texts[i], c.entries[i].first) << c.name << " entry " << i;
      EXPECT_EQ(list.persons[i], c.entries[i].second) << c.name << " entry " << i;
    }
  }
}

TEST(ReadUserSayings, StopsAfterTwoHundredPairs) {
  std::string bytes;
  // Pairs t0 to t200 make 201, one more than is read; t199 lands in the last slot checked.
  for (int i = 0; i < 201; ++i) bytes += "t" + std::to_string(i) + "\r\np\r\n";
  UserSayingList list;
  EXPECT_EQ(readUserSayings(bytes, list), 200);
  EXPECT_EQ(list.texts[199], "t199");
}

TEST(WriteUserSayings, SkipsEmptyEntriesAndWritesCrLf) {
  UserSayingList list;
  list.texts[0] = "A";
  list.persons[0] = "B";
  list.persons[2] = "P";  // empty saying, non-empty person
  list.texts[5] = "C";    // saying without a person
  // Slots 1, 3 and 4 are empty in both halves and vanish; slots 2 and 5 keep an empty line for the
  // missing half, so that the lines still pair up.
  EXPECT_EQ(writeUserSayings(list), "A\r\nB\r\n\r\nP\r\nC\r\n\r\n");

  // What the writer writes reads back as the list less its empty entries.
  UserSayingList back;
  // Reading back closes the gaps: slot 2 becomes 1 and slot 5 becomes 2.
  EXPECT_EQ(readUserSayings(writeUserSayings(list), back), 3);
  EXPECT_EQ(back.texts[1], "");
  EXPECT_EQ(back.persons[1], "P");
  EXPECT_EQ(back.texts[2], "C");
}

// The writer goes by what the entries hold, not by the count the reader returned.
TEST(WriteUserSayings, UncountedLeftoverIsWrittenAsACompletePair) {
  UserSayingList list;
  EXPECT_EQ(readUserSayings("A\nB", list), 0);
  EXPECT_EQ(writeUserSayings(list), "A\r\nB\r\n");
}

// Each test gets its own fixture object, and so a fresh folder.
class SayingsFileTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(name); }
  void write(const QString& p, const QByteArray& bytes) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that cannot be opened also gives an empty array, so a test for an empty file must check
  // separately that it exists.
  static QByteArray read(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(SayingsFileTest, SaverLoaderReadsOnlyAndTreatsOddPathsAsMissing) {
  write(path("ok.txt"), "A\r\nB\r\nC\r\nD\r\n");
  UserSayingList list;
  // Starts at a value no load gives, so the loader has to set it.
  int count = -1;
  EXPECT_TRUE(loadSaverSayings(path("ok.txt"), list, count));
  EXPECT_EQ(count, 2);

  // A plain blocking open of a FIFO without a writer would hang, and /dev/zero never reaches an
  // end.
  ASSERT_EQ(mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
  QDir(dir.path()).mkdir("folder");
  const QString odd[] = {path("missing.txt"), path("folder"), path("fifo"), "/dev/zero"};
  for (const QString& p : odd) {
    UserSayingList l;
    EXPECT_FALSE(loadSaverSayings(p, l, count)) << p.toStdString();
    EXPECT_EQ(count, 0);
  }
  // Unlike the editor's loader, this one must not create the file.
  EXPECT_FALSE(QFile::exists(path("missing.txt")));
}

TEST_F(SayingsFileTest, EditorLoaderCreatesAMissingFileEmpty) {
  UserSayingList list;
  list.texts[3] = "old";
  QString error;
  EXPECT_EQ(loadEditorSayings(path("new.txt"), list, &error), 0);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(QFile::exists(path("new.txt")));
  EXPECT_EQ(read(path("new.txt")), "");
  EXPECT_EQ(list.texts[3], "");  // emptied before reading

  write(path("three.txt"), "a\nb\nc\nd\ne\nf\n");
  EXPECT_EQ(loadEditorSayings(path("three.txt"), list, &error), 3);
}

TEST_F(SayingsFileTest, EditorRefusesAFolderAndSaysSo) {
  QDir(dir.path()).mkdir("folder");
  UserSayingList list;
  QString error;
  EXPECT_EQ(loadEditorSayings(path("folder"), list, &error), 0);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(saveEditorSayings(path("folder"), list, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(QFileInfo(path("folder")).isDir());
}

TEST_F(SayingsFileTest, SaveReplacesTheFileWholeOrLeavesTheOldOne) {
  // The old content is 11 bytes and the new 10, so a leftover tail would show.
  write(path("s.txt"), "old\r\nfile\r\n");
  UserSayingList list;
  list.texts[0] = "new";
  list.persons[0] = "one";
  QString error;
  EXPECT_TRUE(saveEditorSayings(path("s.txt"), list, &error));
  EXPECT_EQ(read(path("s.txt")), "new\r\none\r\n");
}

// A folder the user may not write, holding a file the user may: the file is written in place.
// With the file read-only too, nothing changes.
TEST_F(SayingsFileTest, SaveIntoAReadOnlyFolderWritesAWritableFileInPlace) {
  const WithoutFileAccessOverride asAUser;  // root would write there all the same
  ASSERT_TRUE(asAUser.active());
  UserSayingList list;
  list.texts[0] = "new";
  // Both files must be created before the folder loses its write permission.
  QDir(dir.path()).mkdir("ro");
  write(path("ro/s.txt"), "keep\r\nme\r\n");
  write(path("ro/locked.txt"), "keep\r\nme\r\n");
  ASSERT_EQ(chmod(path("ro/locked.txt").toLocal8Bit().constData(), 0400), 0);
  // Mode 0500 still lets files inside be opened but none be created, renamed or removed.
  ASSERT_EQ(chmod(path("ro").toLocal8Bit().constData(), 0500), 0);
  QString error;
  EXPECT_TRUE(saveEditorSayings(path("ro/s.txt"), list, &error)) << error.toStdString();
  EXPECT_EQ(read(path("ro/s.txt")), "new\r\n\r\n");
  EXPECT_FALSE(saveEditorSayings(path("ro/locked.txt"), list, &error));
  EXPECT_TRUE(error.contains(path("ro/locked.txt"))) << error.toStdString();
  EXPECT_EQ(read(path("ro/locked.txt")), "keep\r\nme\r\n");
  // Gives write permission back so that the temporary folder can be removed with its contents.
  chmod(path("ro").toLocal8Bit().constData(), 0700);
}

}  // namespace
}  // namespace tolvani
