// Sayings files in UTF-8, as today's text editors save them: read as the same CP932 list as a
// CP932 file, drawn alike, and written back by the editor in the encoding they came in.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "platform/crt_random.h"
#include "platform/text/cp932.h"
#include "saver/saver_show.h"
#include "sayings_file/user_sayings.h"
#include "support/recording_surface.h"

namespace tolvani {
namespace {

using Op = RecordedCall::Op;

std::string cp932(const char* utf8) { return unicodeToCp932(QString::fromUtf8(utf8)); }

// Three pairs with double-byte text, a full-width tilde and half-width katakana.
const std::vector<std::pair<const char*, const char*>> kPairs = {
    {"初心忘るべからず", "世阿弥"}, {"急がば回れ～", "ことわざ"}, {"ｷｬﾝｾﾙ待ち", "ＡＢＣ"}};

std::string file(bool utf8, const std::string& eol, bool bom = false) {
  std::string out = bom ? "\xEF\xBB\xBF" : "";
  for (const auto& [text, person] : kPairs) {
    out += (utf8 ? std::string(text) : cp932(text)) + eol;
    out += (utf8 ? std::string(person) : cp932(person)) + eol;
  }
  return out;
}

class SayingsEncodingTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath("sayings.txt"); }
  void write(const std::string& bytes) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
  }
  std::string onDisk() const {
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
  }
  // Every text the show draws in original mode from the file, with its place and colour.
  std::vector<std::string> originalModeShow() const {
    Settings s;
    s.ref = path();
    s.original = 1;
    CrtRandom random(7);
    SaverShow show(s, builtInSayings(), random);
    show.setClientSize(320, 240);
    EXPECT_TRUE(show.loadUserSayings());
    EXPECT_TRUE(show.state().originalMode);
    std::vector<std::string> drawn;
    RecordingSurface dc(320, 240);
    for (int tick = 0; tick < 200; ++tick) {
      dc.clear();
      show.onTimer(dc);
      for (const auto& c : dc.callsOf(Op::TextOut)) {
        drawn.push_back(std::to_string(c.args[0]) + "," + std::to_string(c.args[1]) + "," +
                        std::to_string(c.textColour) + ":" + c.text);
      }
    }
    return drawn;
  }

  QTemporaryDir dir;
};

TEST_F(SayingsEncodingTest, EveryEncodingGivesTheSameListTheSameShowAndComesBackAsItWas) {
  const struct {
    const char* name;
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"CP932", file(false, "\r\n"), false},
      {"UTF-8", file(true, "\r\n"), true},
      {"UTF-8 with a byte-order mark", file(true, "\r\n", true), true},
      {"UTF-8 with LF", file(true, "\n"), true},
      {"CP932 with LF", file(false, "\n"), false},
  };
  UserSayingList expected;
  for (std::size_t i = 0; i < kPairs.size(); ++i) {
    expected.texts[i] = cp932(kPairs[i].first);
    expected.persons[i] = cp932(kPairs[i].second);
  }
  write(cases[0].bytes);
  const std::vector<std::string> cp932Show = originalModeShow();
  ASSERT_FALSE(cp932Show.empty());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.bytes);
    UserSayingList saver;
    int count = 0;
    ASSERT_TRUE(loadSaverSayings(path(), saver, count));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(saver == expected);
    EXPECT_EQ(originalModeShow(), cp932Show);

    // The editor reads the same list and writes the file back byte for byte.
    UserSayingList edited;
    LoadedSayingsFile loaded;
    EXPECT_EQ(loadEditorSayings(path(), edited, loaded), 3);
    EXPECT_TRUE(edited == expected);
    EXPECT_EQ(loaded.format.utf8, c.utf8);
    QString error;
    ASSERT_TRUE(saveEditorSayings(path(), edited, &error, &loaded)) << error.toStdString();
    EXPECT_EQ(onDisk(), c.bytes);
  }
}

// A file that tells no encoding (none yet, empty, or plain ASCII) takes what is added in
// UTF-8, with the line ends it has, LF when it has none.
TEST_F(SayingsEncodingTest, AFileWithoutAnEncodingOfItsOwnIsWrittenInUtf8) {
  const struct {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;
  } cases[] = {
      {"no file", std::nullopt, "七転び八起き\nことわざ\n"},
      {"an empty file", "", "七転び八起き\nことわざ\n"},
      {"ASCII with CR LF", "A\r\nB\r\n", "A\r\nB\r\n七転び八起き\r\nことわざ\r\n"},
      {"ASCII with LF", "A\nB\n", "A\nB\n七転び八起き\nことわざ\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path());
    if (c.before) write(*c.before);
    UserSayingList list;
    LoadedSayingsFile loaded;
    const int count = loadEditorSayings(path(), list, loaded);
    list.texts[std::size_t(count)] = cp932("七転び八起き");
    list.persons[std::size_t(count)] = cp932("ことわざ");
    QString error;
    ASSERT_TRUE(saveEditorSayings(path(), list, &error, &loaded, true)) << error.toStdString();
    EXPECT_EQ(onDisk(), c.after);
    // And the saver reads it as written.
    UserSayingList saver;
    int read = 0;
    ASSERT_TRUE(loadSaverSayings(path(), saver, read));
    EXPECT_EQ(saver.texts[std::size_t(count)], cp932("七転び八起き"));
  }
}

TEST_F(SayingsEncodingTest, ACharacterCp932LacksDrawsAsGetaAndSurvivesTheEditor) {
  const std::string bytes = "笑顔😀です\nだれか\n波〜線\n人\n";
  write(bytes);
  const std::string geta = "\x81\xAC";
  UserSayingList list;
  int count = 0;
  ASSERT_TRUE(loadSaverSayings(path(), list, count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list.texts[0], cp932("笑顔") + geta + cp932("です"));
  bool drawnWithGeta = false;
  for (const std::string& t : originalModeShow()) drawnWithGeta |= t.find(geta) != t.npos;
  EXPECT_TRUE(drawnWithGeta);

  // Untouched lines go back as they were, the wave dash too (CP932 gives it back as a
  // full-width tilde); a changed entry and a new one are written in UTF-8 with LF.
  LoadedSayingsFile loaded;
  ASSERT_EQ(loadEditorSayings(path(), list, loaded), 2);
  list.persons[1] = cp932("別人");
  list.texts[2] = cp932("新しい");
  list.persons[2] = cp932("私");
  QString error;
  ASSERT_TRUE(saveEditorSayings(path(), list, &error, &loaded)) << error.toStdString();
  EXPECT_EQ(onDisk(), "笑顔😀です\nだれか\n波〜線\n別人\n新しい\n私\n");

  // A line the user changed holds the geta mark itself from then on.
  list.texts[0] = cp932("笑顔") + geta + cp932("です！");
  ASSERT_TRUE(saveEditorSayings(path(), list, &error, &loaded));
  EXPECT_EQ(onDisk().substr(0, onDisk().find('\n')), "笑顔〓です！");
}

TEST(SayingsFileEncoding, Utf8IsRecognisedOnlyWhenTheBytesAreValidUtf8AndNotAscii) {
  const struct {
    const char* name;
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"ASCII only", "A\r\nB\r\n", false},
      {"byte-order mark and ASCII",
       "\xEF\xBB\xBF"
       "A\nB\n",
       true},
      {"CP932 Japanese", cp932("初心忘るべからず\r\n世阿弥\r\n"), false},
      {"UTF-8 Japanese", "初心\n世阿弥\n", true},
      {"overlong form", "A\xC0\x80\n", false},
      {"surrogate", "A\xED\xA0\x80\n", false},
      {"above U+10FFFF", "A\xF4\x90\x80\x80\n", false},
      {"cut short", "初\xE5\xBF", false},
      {"only past 0x1A", "A\nB\n\x1A初\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isUtf8SayingsFile(c.bytes), c.utf8) << c.name;
}

TEST(SayingsFileEncoding, Utf8FilesKeepTheLineRules) {
  // A lone CR stays, CR LF and LF both end a line, 0x1A ends the input.
  UserSayingList list;
  SayingsFileFormat format;
  EXPECT_EQ(readSayingsFile("あ\rい\r\nう\nえ\n\x1Aお\nか\n", list, &format), 1);
  EXPECT_EQ(list.texts[0], cp932("あ\rい"));
  EXPECT_EQ(list.persons[0], cp932("う"));
  EXPECT_EQ(list.texts[1], cp932("え"));
  EXPECT_FALSE(format.bareLineFeeds);  // the first line end was CR LF

  std::string many;
  for (int i = 0; i < 201; ++i) many += "文" + std::to_string(i) + "\n人\n";
  UserSayingList full;
  EXPECT_EQ(readSayingsFile(many, full), 200);
  EXPECT_EQ(full.texts[199], cp932("文199"));
}

}  // namespace
}  // namespace tolvani
