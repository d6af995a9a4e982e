// Hand-edited settings, odd paths and odd bytes in the sayings file, and screens of extreme
// sizes: each gets a defined result, and none may crash or hang the show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <climits>
#include <optional>

#include "platform/image_surface.h"
#include "platform/text/cp932.h"
#include "preview/preview_picture.h"
#include "saver/saver_show.h"
#include "support/file_access.h"
#include "support/recording_surface.h"

namespace tolvani {
namespace {

using Op = RecordedCall::Op;

// Replaces the per-user store's file with raw text, as a hand edit does. Every write gets a
// later modification time, since the store re-reads a file only when its time or size moved.
void writeConfFile(const QByteArray& body) {
  static std::int64_t stamp = 1'000'000'000;
  const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tolvani_Saver/ScreenSaver.conf";
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(body);
  f.close();
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ++stamp;
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// What the window's creation does, on a surface of the given size.
struct Show {
  Show(const SettingsStore& store, int width, int height)
      : random(1), show(readSaverSettings(store), builtInSayings(), random) {
    show.setClientSize(width, height);
    show.setDisplayFont(createDisplayFont(readDisplayFontSettings(store), LogFont{}, 96));
    show.loadUserSayings();
  }
  CrtRandom random;
  SaverShow show;
};

// Runs ticks on a recording surface; the number of non-empty texts drawn after the first.
int runRecorded(SaverShow& show, int width, int height, int ticks) {
  RecordingSurface dc(width, height);
  int drawn = 0;
  for (int tick = 0; tick < ticks; ++tick) {
    dc.clear();
    show.onTimer(dc);
    if (tick == 0) continue;
    for (const auto& c : dc.callsOf(Op::TextOut)) drawn += !c.text.empty();
  }
  return drawn;
}

void runOnImage(SaverShow& show, int width, int height, int ticks) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::black);
  ShapeCache shapes;
  for (int tick = 0; tick < ticks; ++tick) {
    ImageSurface dc(image, 96, nullptr, &shapes);
    show.onTimer(dc);
    if (dc.invalidated() && dc.eraseRequested()) eraseBackground(dc, width, height);
  }
}

TEST(BadSettings, EveryValueOfTheWrongTypeOrOutOfRangeReadsDefinedAndTheShowRuns) {
  const std::string longFace(300, 'F');
  const struct {
    const char* key;
    std::string raw;
    int expected;  // as the saver's or the display font's reader gives it
  } cases[] = {
      {"speed", "abc", 100},
      {"speed", "0", 0},
      {"speed", "-5", -5},
      {"speed", "99999999999", 100},
      {"number", "0", 0},
      {"number", "-3", -3},
      {"number", "2147483647", INT_MAX},
      {"number", "seven", 7},
      {"fontsize", "0", 0},
      {"fontsize", "-12", -12},
      {"fontsize", "1000", 1000},
      {"fontsize", "2147483647", INT_MAX},
      {"fontsize", "-1610612736", -1610612736},  // exactly INT_MIN pixels at 96 dpi
      {"fontsize", "1e3", 12},
      {"bold", "-1", -1},
      {"bold", "99999", 99999},
      {"bold", "heavy", 400},
      {"italic", "-2147483648", INT_MIN},
      {"italic", "yes", 0},
      {"serious", "-1", -1},
      {"serious", "many", 0},
      {"original", "7", 7},
      {"relief", "-2147483648", INT_MIN},
      {"relief", "flat", 1},
      {"emode", "9", 9},
      {"emode", "-1", -1},
      {"emode", "99999999999999999999", 0},
      {"fontname", longFace, 0},
      {"fontname", "", 0},
      {"ref", "", 0},
      {"ref", "/dev/zero", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.raw.substr(0, 20));
    writeConfFile(QByteArray("[Config]\n") + c.key + "=" + QByteArray::fromStdString(c.raw) + "\n");
    SettingsStore store;
    const Settings saver = readSaverSettings(store);
    const Settings font = readDisplayFontSettings(store);
    const std::string key = c.key;
    const std::pair<const char*, int> numbers[] = {
        {"speed", saver.speed},       {"number", saver.number}, {"fontsize", font.fontsize},
        {"bold", font.bold},          {"italic", font.italic},  {"serious", saver.serious},
        {"original", saver.original}, {"relief", saver.relief}, {"emode", saver.emode},
    };
    for (const auto& [name, value] : numbers) {
      if (key == name) {
        EXPECT_EQ(value, c.expected);
      }
    }
    EXPECT_EQ(timerPeriodFor(saver.speed), saver.speed >= 10 ? saver.speed : 10);
    if (key == "fontname") {
      EXPECT_EQ(font.fontname.toStdString(), c.raw);
      EXPECT_EQ(faceNameBytes(font.fontname), c.raw.substr(0, 31));
    }

    Show recorded(store, 160, 120);
    const int drawn = runRecorded(recorded.show, 160, 120, 600);
    if (key == "number" && c.expected <= 0) {
      EXPECT_EQ(drawn, 0);  // every writing tick hands over to the erase
    } else {
      EXPECT_GT(drawn, 0);
    }
    // No user file could be read, so original mode is off whatever it said.
    EXPECT_FALSE(recorded.show.state().originalMode);
    if (key == "fontsize" || key == "fontname" || key == "bold" || key == "italic") {
      Show drawnOnImage(store, 64, 48);
      runOnImage(drawnOnImage.show, 64, 48, 250);
      QImage pane(64, 48, QImage::Format_RGB32);
      ImageSurface paneSurface(pane, 96);
      drawPreviewPicture(paneSurface, pane.rect(), readPreviewSettings(store));
    }
  }
}

// A sayings file with the given bytes, in a folder of the test's own.
class SayingsPathTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir.filePath(name); }
  QByteArray bytes(const char* name) const { return nativeBytes(path(name)); }
  static QByteArray nativeBytes(const QString& p) { return QFile::encodeName(p); }
  void write(const char* name, const QByteArray& content) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  static QByteArray read(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static mode_t type(const QString& p) {
    struct stat st {};
    return lstat(nativeBytes(p).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  }
  QTemporaryDir dir;
};

TEST_F(SayingsPathTest, ARefThatIsNoReadableFileIsMissingForTheShowAndTheEditorSaysSo) {
  QDir(dir.path()).mkdir("folder");
  ASSERT_EQ(mkfifo(bytes("fifo").constData(), 0600), 0);
  write("unreadable", "a\r\nb\r\n");
  ASSERT_EQ(chmod(bytes("unreadable").constData(), 0), 0);
  WithoutFileAccessOverride permissionsApply;
  ASSERT_TRUE(permissionsApply.active());
  ASSERT_FALSE(QFile(path("unreadable")).open(QIODevice::ReadOnly));

  const struct {
    QString path;
    mode_t type;
    const char* message;  // a part of the editor's message
  } cases[] = {
      {path("folder"), S_IFDIR, "フォルダです"},
      {path("fifo"), S_IFIFO, "読み込めません"},
      {"/dev/zero", S_IFCHR, "読み込めません"},
      {path("unreadable"), S_IFREG, "読み込めません"},
      {path("no-folder/tolvani.txt"), 0, "作成できません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    Settings s;
    s.ref = c.path;
    s.original = 1;
    CrtRandom random(1);
    SaverShow show(s, builtInSayings(), random);
    show.setClientSize(160, 120);
    EXPECT_FALSE(show.loadUserSayings());
    EXPECT_EQ(show.state().userSayingCount, 0);
    EXPECT_FALSE(show.state().originalMode);
    EXPECT_GT(runRecorded(show, 160, 120, 100), 0);

    UserSayingList list;
    QString error;
    EXPECT_EQ(loadEditorSayings(c.path, list, &error), 0);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    EXPECT_EQ(type(c.path), c.type);  // nothing created or replaced
  }
  EXPECT_EQ(QFileInfo(path("unreadable")).size(), 6);  // left whole
}

TEST_F(SayingsPathTest, TheEditorNeverSavesOverAFolderFifoOrDevice) {
  QDir(dir.path()).mkdir("folder");
  ASSERT_EQ(mkfifo(bytes("fifo").constData(), 0600), 0);
  std::vector<std::pair<QString, mode_t>> odd = {{path("folder"), S_IFDIR},
                                                 {path("fifo"), S_IFIFO}};
  // A null device of the test's own, where the system allows making one (root, no sandbox).
  if (mknod(bytes("null").constData(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    odd.emplace_back(path("null"), S_IFCHR);
  }
  UserSayingList list;
  list.texts[0] = "new";
  for (const auto& [p, t] : odd) {
    SCOPED_TRACE(p.toStdString());
    QString error;
    EXPECT_FALSE(saveEditorSayings(p, list, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(type(p), t);
  }
  // Only the odd entries themselves: no temporary file was left behind.
  EXPECT_EQ(
      QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
      qsizetype(odd.size()));
}

// A saying with odd bytes, laid out on the cell grid of a 16-pixel font.
struct OddBytesCase {
  const char* name;
  std::string text;
  std::vector<std::string> characters;  // as each output gets them
  std::vector<int> columns;             // the cell column of each, in bytes
};

TEST(OddBytes, TheReaderKeepsThemAndTheLayoutCountsEveryByte) {
  using namespace std::string_literals;
  const OddBytesCase cases[] = {
      {"nul", "A\0B"s, {"A", "\0"s, "B"}, {0, 1, 2}},
      {"single bytes without a character",
       "\x80\xA0\xFD\xFE\xFF",
       {"\x80", "\xA0", "\xFD", "\xFE", "\xFF"},
       {0, 1, 2, 3, 4}},
      {"invalid pair", "\x82\xFF\x82\xA0", {"\x82\xFF", "\x82\xA0"}, {0, 2}},
      {"lone lead byte at the end", "A\x82", {"A", "\x82"}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserSayingList list;
    ASSERT_EQ(readUserSayings(c.text + "\r\n" + c.text + "\r\n", list), 1);
    EXPECT_EQ(list.texts[0], c.text);
    EXPECT_EQ(list.persons[0], c.text);

    Settings s;
    s.relief = 0;
    CrtRandom random(1);
    SaverShow created(s, builtInSayings(), random);
    created.setClientSize(640, 480);
    created.setDisplayFont(createDisplayFont(Settings{}, LogFont{}, 96));
    ShowState state = created.state();
    state.currentSaying = {list.texts[0], list.persons[0]};
    state.startX = 100;
    state.baseY = 50;
    state.step = 10;
    SaverShow show(state, builtInSayings(), random);
    RecordingSurface dc;
    show.drawCurrentSaying(dc);
    const auto outs = dc.callsOf(Op::TextOut);
    ASSERT_EQ(outs.size(), 2 * c.characters.size() + 2);
    for (std::size_t i = 0; i < c.characters.size(); ++i) {
      EXPECT_EQ(outs[2 * i + 1].text, c.characters[i]) << i;
      EXPECT_EQ(outs[2 * i + 1].args, (std::vector<int>{100 + 8 * c.columns[i], 50})) << i;
    }
    // The person line goes out whole, one cell right of the saying and 1.5 lines below it.
    EXPECT_EQ(outs.back().text, c.text);
    EXPECT_EQ(outs.back().args, (std::vector<int>{116, 74}));
  }
}

TEST(OddBytes, EveryCharacterWithoutAFormDrawsAsTheVisibleReplacementMark) {
  const LogFont font = createDisplayFont(Settings{}, LogFont{}, 96).font;
  auto drawn = [&](std::string_view bytes) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    ImageSurface dc(image, 96);
    dc.selectFont(&font);
    dc.setBkMode(BackgroundMode::Transparent);
    dc.setTextColor(kWhite);
    dc.textOut(5, 5, bytes);
    return image;
  };
  const std::string geta = unicodeToCp932(QString(QChar(kReplacementChar)));
  ASSERT_EQ(geta, "\x81\xAC");
  const QImage mark = drawn(geta);
  QImage black(40, 30, QImage::Format_RGB32);
  black.fill(Qt::black);
  ASSERT_NE(mark, black);
  for (const char* bytes : {"\x80", "\xA0", "\xFD", "\xFE", "\xFF", "\x82\xFF", "\x82"}) {
    EXPECT_EQ(drawn(bytes), mark) << std::hex << int(static_cast<unsigned char>(bytes[0]));
  }
}

TEST(OddBytes, TenThousandPairsGiveTheFirstTwoHundred) {
  std::string bytes;
  for (int i = 0; i < 10'000; ++i)
    bytes += "t" + std::to_string(i) + "\r\np" + std::to_string(i) + "\r\n";
  UserSayingList list;
  EXPECT_EQ(readUserSayings(bytes, list), 200);
  EXPECT_EQ(list.texts[199], "t199");
  EXPECT_EQ(list.persons[199], "p199");
}

TEST_F(SayingsPathTest, AHundredMegabyteLineIsReadWholeCountedWholeAndDrawnInBoundedTime) {
  constexpr std::size_t kBytes = 100u << 20;
  constexpr std::size_t kPersonBytes = 10'000;
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += "\x82\xA0";  // あ
  {
    QFile f(path("huge.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (std::size_t n = 0; n < kBytes; n += chunk.size())
      f.write(chunk.data(), qint64(chunk.size()));
    f.write("\r\n");
    f.write(chunk.data(), qint64(kPersonBytes));
    f.write("\r\n");
  }
  Settings s;
  s.ref = path("huge.txt");
  s.original = 1;
  s.number = 1;
  CrtRandom random(1);
  SaverShow show(s, builtInSayings(), random);
  show.setClientSize(640, 480);
  show.setDisplayFont(createDisplayFont(Settings{}, LogFont{}, 96));
  ASSERT_TRUE(show.loadUserSayings());
  ASSERT_EQ(show.state().userSayingCount, 1);
  EXPECT_TRUE(show.state().originalMode);
  const std::string& text = show.state().userSayings.texts[0];
  ASSERT_EQ(text.size(), kBytes);
  EXPECT_EQ(text.compare(kBytes - chunk.size(), chunk.size(), chunk), 0);
  EXPECT_EQ(show.state().userSayings.persons[0].size(), kPersonBytes);

  RecordingSurface dc;
  for (int tick = 0; tick < 11; ++tick) {
    dc.clear();
    show.onTimer(dc);
  }
  // The block is counted from every byte: far wider than the window, so it starts at half a
  // line height. A pass draws no more of the saying than 4096 bytes (more than the window's
  // 81 x 31 cells hold, so that no saying of a sensible length is cut), and as much of the
  // person, ending on a character.
  EXPECT_EQ(show.state().lineChars, int(kBytes / 2));
  EXPECT_EQ(show.state().startX, 8);
  const auto outs = dc.callsOf(Op::TextOut);
  ASSERT_EQ(outs.size(), 2 * 2048u + 2);
  EXPECT_EQ(outs.back().text.size(), 4096u);
  EXPECT_EQ(outs[1].text, "\x82\xA0");
}

// Found by the sanitizers: the block width times the line height overflowed 32 bits and put
// the saying somewhere far right of the window.
TEST(OddBytes, ABlockWiderThanThirtyTwoBitsStillStartsAtHalfALineHeight) {
  Settings font;
  font.fontsize = 1000;
  CrtRandom random(1);
  SaverShow created(Settings{}, builtInSayings(), random);
  created.setClientSize(640, 480);
  created.setDisplayFont(createDisplayFont(font, LogFont{}, 96));
  ASSERT_EQ(created.state().lineHeight, 1333);
  ShowState state = created.state();
  state.userSayings.texts[0] = std::string(4'000'000, 'x');
  state.userSayingCount = 1;
  state.originalMode = true;
  SaverShow show(state, builtInSayings(), random);
  show.startNewSaying();
  EXPECT_EQ(show.state().lineChars, 2'000'000);
  EXPECT_EQ(show.state().startX, 666);
  EXPECT_EQ(show.state().baseY, 0);
}

TEST(ExtremeScreens, APreviewOfAHugeSizeLiesFarOutsideThePaneOrAtOnePixel) {
  constexpr int kFar = 1 << 28;
  const struct {
    int points, pixelHeight, faceX;
  } cases[] = {
      {200'000'000, 266'666'667, -kFar},
      {-200'000'000, -266'666'667, kFar},
      // Sizes whose pixels need more than 32 bits come out as -1.
      {INT_MAX, -1, 78},
      {INT_MIN, -1, 78},
  };
  for (const auto& c : cases) {
    const PreviewLabelGeometry g = previewLabelGeometry(QRect(0, 0, 152, 112), c.points, 96);
    EXPECT_EQ(g.pixelHeight, c.pixelHeight) << c.points;
    EXPECT_EQ(g.faceX, c.faceX) << c.points;
    QImage pane(152, 112, QImage::Format_RGB32);
    ImageSurface dc(pane, 96);
    Settings s;
    s.fontsize = c.points;
    drawPreviewPicture(dc, pane.rect(), s);
  }
}

TEST(ExtremeScreens, EveryEraseRunsOnTinyAndFlatScreens) {
  Settings font;
  font.fontsize = 72;
  for (auto [w, h] : {std::pair{1, 1}, std::pair{4000, 30}, std::pair{1, 200}, std::pair{200, 1}}) {
    for (int emode = 0; emode <= 8; ++emode) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " emode " + std::to_string(emode));
      Settings s;
      s.number = 1;
      s.emode = emode;
      s.ref = "/nonexistent";
      CrtRandom random{std::uint32_t(emode)};
      SaverShow show(s, builtInSayings(), random);
      show.setClientSize(w, h);
      show.setDisplayFont(createDisplayFont(font, LogFont{}, 96));
      ASSERT_LE(show.verticalRange(), 0);
      int erases = 0;
      QImage image(w, h, QImage::Format_RGB32);
      image.fill(Qt::black);
      ShapeCache shapes;
      for (int tick = 0; tick < 200; ++tick) {
        ImageSurface dc(image, 96, nullptr, &shapes);
        const CycleStage before = show.state().stage;
        show.onTimer(dc);
        if (dc.invalidated() && dc.eraseRequested()) eraseBackground(dc, w, h);
        erases += before == CycleStage::Erasing && show.state().stage == CycleStage::Writing;
      }
      EXPECT_GT(erases, 0);
    }
    QImage pane(w, h, QImage::Format_RGB32);
    ImageSurface paneSurface(pane, 96);
    drawPreviewPicture(paneSurface, pane.rect(), Settings{});
  }
}

}  // namespace
}  // namespace tolvani
