#include "saver/saver_show.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/image_surface.h"
#include "platform/screen_copy.h"
#include "saver/erase_transitions.h"
#include "saver/image_tick.h"
#include "support/recording_surface.h"

namespace tolvani {
namespace {

using Op = RecordedCall::Op;

// Texts that name their table and index, "T3:42", with a person "P3:42".
const SayingTables& fixtureTables() {
  static const std::array<std::array<std::string, kTableSize * 2>, kTableCount> storage = [] {
    std::array<std::array<std::string, kTableSize * 2>, kTableCount> s;
    for (int t = 0; t < kTableCount; ++t) {
      for (int i = 0; i < kTableSize; ++i) {
        s[t][2 * i] = "T" + std::to_string(t + 1) + ":" + std::to_string(i);
        s[t][2 * i + 1] = "P" + std::to_string(t + 1) + ":" + std::to_string(i);
      }
    }
    return s;
  }();
  static const SayingTables tables = [] {
    SayingTables t{};
    for (int k = 0; k < kTableCount; ++k) {
      for (int i = 0; i < kTableSize; ++i) t[k][i] = {storage[k][2 * i], storage[k][2 * i + 1]};
    }
    return t;
  }();
  return tables;
}

// Hands out given values in order and counts the draws.
class ScriptedRandom : public RandomSource {
 public:
  explicit ScriptedRandom(std::deque<int> values) : values_(std::move(values)) {}
  int rand() override {
    ++draws;
    if (values_.empty()) return 0;
    const int v = values_.front();
    values_.pop_front();
    return v;
  }
  int draws = 0;

 private:
  std::deque<int> values_;
};

Settings saverSettings(int number = 7, int emode = 0) {
  Settings s;
  s.number = number;
  s.emode = emode;
  s.ref = "/nonexistent/tolvani.txt";
  return s;
}

// A show on a 640 x 480 screen with a 16-pixel font, as at 12 points and 96 dpi.
struct ShowFixture {
  explicit ShowFixture(Settings s = saverSettings(), RandomSource* r = nullptr)
      : random(1), source(r ? *r : random) {
    show.emplace(s, fixtureTables(), source);
    show->setClientSize(640, 480);
    show->setDisplayFont(createDisplayFont(Settings{}, LogFont{}, 96));
  }
  // The show goes on from its state as edit changes it, as from the middle of a cycle.
  template <typename Edit>
  void resume(Edit edit) {
    ShowState state = show->state();
    edit(state);
    show.emplace(state, fixtureTables(), source);
  }
  CrtRandom random;
  RandomSource& source;
  std::optional<SaverShow> show;
};

// The texts of the non-empty TextOut calls of a recording.
std::vector<std::string> textsDrawn(const RecordingSurface& s) {
  std::vector<std::string> out;
  for (const auto& c : s.callsOf(Op::TextOut)) {
    if (!c.text.empty()) out.push_back(c.text);
  }
  return out;
}

TEST(SaverShow, FirstTickDrawsTheEmptySayingAndTheFirstSayingComesOnTickEleven) {
  ShowFixture f;
  RecordingSurface dc;
  f.show->onTimer(dc);
  // Only the empty person line, twice (shadow and face): nothing shows.
  const auto outs = dc.callsOf(Op::TextOut);
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_TRUE(outs[0].text.empty());
  EXPECT_EQ(f.show->state().lineY, 10 + 24);
  for (int tick = 2; tick <= 10; ++tick) {
    dc.clear();
    f.show->onTimer(dc);
    EXPECT_TRUE(dc.callsOf(Op::TextOut).empty()) << "tick " << tick;
  }
  dc.clear();
  f.show->onTimer(dc);
  EXPECT_FALSE(textsDrawn(dc).empty());
  EXPECT_EQ(f.show->state().step, 1);
  EXPECT_EQ(f.show->state().sayingsOnScreen, 0);
  // Two line heights below the empty saying's person line.
  EXPECT_EQ(f.show->state().baseY, 34 + 32);
}

TEST(SaverShow, EveryTickSetsTransparentTextAndRestoresTheFont) {
  ShowFixture f;
  RecordingSurface dc;
  f.show->onTimer(dc);
  const auto& calls = dc.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].op, Op::SetBkMode);
  EXPECT_EQ(calls[0].args[0], 1);
  EXPECT_EQ(calls[1].op, Op::SelectFont);
  EXPECT_EQ(calls[1].args[0], -16);
  EXPECT_EQ(calls.back().op, Op::SelectFont);
  EXPECT_EQ(calls.back().text, "System");
}

// Runs the show and notes, for every screen, the sayings first drawn on it.
struct ScreenLog {
  std::vector<std::vector<std::string>> screens{{}};
  std::vector<std::string> handedOver;
};

ScreenLog runScreens(SaverShow& show, int erases) {
  ScreenLog log;
  RecordingSurface dc;
  while (int(log.handedOver.size()) < erases) {
    const CycleStage before = show.state().stage;
    const int stepBefore = show.state().step;
    dc.clear();
    show.onTimer(dc);
    if (before == CycleStage::Writing && show.state().stage == CycleStage::Erasing) {
      log.handedOver.push_back(show.state().currentSaying.text);
      log.screens.emplace_back();
    } else if (before == CycleStage::Writing && show.state().step == 1 && !textsDrawn(dc).empty()) {
      log.screens.back().push_back(show.state().currentSaying.text);
    }
    (void)stepBefore;
  }
  return log;
}

TEST(SaverShow, EveryScreenHoldsNumberSayingsAndTheHandedOverOneOpensTheNext) {
  for (int number : {1, 7}) {
    ShowFixture f(saverSettings(number));
    const ScreenLog log = runScreens(*f.show, 3);
    for (int screen = 0; screen < 3; ++screen) {
      EXPECT_EQ(int(log.screens[screen].size()), number) << "number " << number;
    }
    for (int screen = 1; screen < 3; ++screen) {
      ASSERT_FALSE(log.screens[screen].empty());
      EXPECT_EQ(log.screens[screen].front(), log.handedOver[screen - 1]) << "number " << number;
    }
  }
}

TEST(SaverShow, OneSayingTakesTwentyTicksElevenOfThemDrawn) {
  ShowFixture f(saverSettings(3));
  RecordingSurface dc;
  for (int i = 0; i < 10; ++i) f.show->onTimer(dc);
  std::vector<bool> drawn;
  for (int i = 0; i < 40; ++i) {
    dc.clear();
    f.show->onTimer(dc);
    drawn.push_back(!textsDrawn(dc).empty());
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(drawn[i], i % 20 <= 10) << "tick " << i;
}

TEST(SaverShow, RandomDrawsForOneNewSayingComeInOrder) {
  // Source, entry, position, scheme, first slope, second slope.
  ScriptedRandom r({301, 242, 1000, 9, 23, 34});
  ShowFixture f(saverSettings(), &r);
  f.resume([&](ShowState& next) {
    next.step = 20;
    next.lineY = 100;
  });
  RecordingSurface dc;
  f.show->onTimer(dc);
  EXPECT_EQ(r.draws, 6);
  EXPECT_EQ(f.show->state().currentSaying.text, "T1:42");  // 242 % 100, first table
  EXPECT_EQ(f.show->state().currentIndex, 42);
  // "T1:42" is 5 bytes and its person 5: lineChars = 5 / 2 + 1.
  EXPECT_EQ(f.show->state().lineChars, 3);
  EXPECT_EQ(f.show->state().startX, 1000 % (640 - 16 * 3));
  EXPECT_EQ(f.show->state().baseY, (100 + 32) % ((2 * 480 - 5 * 16) / 2));
  EXPECT_EQ(f.show->state().colourScheme, 3);
  EXPECT_EQ(f.show->state().rampSlope1, 23 % 11 + 15);
  EXPECT_EQ(f.show->state().rampSlope2, 34 % 11 + 15);
}

TEST(SaverShow, ASayingAsWideAsTheWindowStartsAtHalfALineHeightWithoutADraw) {
  ScriptedRandom r({0, 0, 5, 5, 5});
  ShowFixture f(saverSettings(), &r);
  f.show->setClientSize(48, 480);  // "T1:0" needs three cells of 16
  f.show->startNewSaying();
  EXPECT_EQ(f.show->state().startX, 8);
  EXPECT_EQ(r.draws, 5);
}

TEST(SaverShow, TablesRotateAndAUserSayingTakesATablesTurn) {
  // Two user sayings: a source draw below 2 picks the user list.
  ScriptedRandom r({5, 0, 0, 7, 5, 0, 9, 0});
  ShowFixture f(saverSettings(), &r);
  f.resume([&](ShowState& next) {
    next.userSayings.texts[0] = "U0";
    next.userSayings.texts[1] = "U1";
    next.userSayingCount = 2;
  });
  f.show->chooseNextSaying();
  EXPECT_EQ(f.show->state().currentSaying.text, "T1:0");
  f.show->chooseNextSaying();
  EXPECT_EQ(f.show->state().currentSaying.text, "U1");
  f.show->chooseNextSaying();
  EXPECT_EQ(f.show->state().currentSaying.text, "T3:0");
  f.show->chooseNextSaying();
  EXPECT_EQ(f.show->state().currentSaying.text, "T4:0");
}

TEST(SaverShow, OriginalModeDrawsOnlyTheEntryAndNeedsAUsableFile) {
  ScriptedRandom r({1});
  Settings s = saverSettings();
  s.original = 1;
  ShowFixture f(s, &r);
  f.resume([&](ShowState& next) {
    next.userSayings.texts[1] = "U1";
    next.userSayingCount = 2;
  });
  f.show->chooseNextSaying();
  EXPECT_EQ(f.show->state().currentSaying.text, "U1");
  EXPECT_EQ(r.draws, 1);

  ShowFixture missing(s);
  EXPECT_FALSE(missing.show->loadUserSayings());
  EXPECT_FALSE(missing.show->state().originalMode);
  for (int i = 0; i < 10; ++i) {
    missing.show->chooseNextSaying();
    EXPECT_EQ(missing.show->state().currentSaying.text[0], 'T');
  }
}

TEST(SaverShow, SeriousModeNeverPicksTheLightHeartedRange) {
  for (int serious : {0, 5}) {
    Settings s = saverSettings();
    s.serious = serious;
    ShowFixture f(s);
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
      f.show->chooseNextSaying();
      seen.insert(f.show->state().currentIndex);
    }
    EXPECT_EQ(*seen.rbegin(), serious ? 85 : 99);
    EXPECT_EQ(int(seen.size()), serious ? 86 : 100);
  }
}

TEST(SaverShow, UserShareIsCountOverCountPlusThreeHundred) {
  for (int count : {1, 100, 200}) {
    ShowFixture f;
    f.random.srand(12345);
    f.resume([&](ShowState& next) {
      for (int i = 0; i < count; ++i) next.userSayings.texts[i] = "U";
      next.userSayingCount = count;
    });
    const int choices = 60000;
    int user = 0;
    for (int i = 0; i < choices; ++i) {
      f.show->chooseNextSaying();
      user += f.show->state().currentSaying.text == "U";
    }
    const double expected = double(count) / (count + 300);
    EXPECT_NEAR(double(user) / choices, expected, 0.01) << count;
  }
}

TEST(SaverShow, LineBreaksAfterTheNinthCharacterInATenCellWindow) {
  // Twelve double-byte characters; the tenth is a full-width A or the comma.
  const std::string a = "\x82\x60";
  const std::string comma = "\x81\x41";
  for (bool tenthIsComma : {false, true}) {
    ShowFixture f;
    f.show->setClientSize(160, 480);
    std::string text;
    for (int i = 0; i < 12; ++i) text += (i == 9 && tenthIsComma) ? comma : a;
    f.resume([&](ShowState& next) {
      next.reliefMode = false;
      next.step = 0;
      next.startX = 8;
      next.baseY = 100;
      next.currentSaying = {text, "P"};
    });
    RecordingSurface dc(160, 480);
    f.show->drawCurrentSaying(dc);
    const auto outs = dc.callsOf(Op::TextOut);
    ASSERT_EQ(outs.size(), 26u);
    // Face copies are the odd calls: character i at outs[2 i + 1].
    const int firstOnSecondLine = tenthIsComma ? 10 : 9;
    for (int i = 0; i < 12; ++i) {
      const auto& face = outs[std::size_t(2 * i + 1)];
      const bool second = i >= firstOnSecondLine;
      EXPECT_EQ(face.args[1], second ? 116 : 100) << "character " << i;
      const int expectedX = second ? 16 * (i - firstOnSecondLine) : 8 + 16 * i;
      EXPECT_EQ(face.args[0], expectedX) << "character " << i;
    }
    // The person line: half a line below the last line, one cell right of the start.
    EXPECT_EQ(outs.back().args[0], 8 + 16);
    EXPECT_EQ(outs.back().args[1], 116 + 24);
  }
}

TEST(SaverShow, ASayingThatFillsAFullHdWindowAtEightPointsIsDrawnWhole) {
  // 11-pixel lines: 348 one-byte cells to a line, 98 lines, 34,104 bytes in all; the last one
  // lands on the last line. Longer text stops at what the window holds.
  Settings font;
  font.fontsize = 8;
  ShowFixture f;
  f.show->setDisplayFont(createDisplayFont(font, LogFont{}, 96));
  ASSERT_EQ(f.show->state().lineHeight, 11);
  f.show->setClientSize(1920, 1080);
  f.resume([&](ShowState& next) {
    next.reliefMode = false;
    next.step = 0;
    next.startX = 0;
    next.baseY = 0;
    next.currentSaying = {std::string(348 * 98, 'A'), "P"};
  });
  RecordingSurface dc(1920, 1080);
  f.show->drawCurrentSaying(dc);
  auto outs = dc.callsOf(Op::TextOut);
  ASSERT_EQ(outs.size(), 2 * 348u * 98u + 2);
  EXPECT_EQ(outs[outs.size() - 3].args[1], 97 * 11);
  EXPECT_EQ(outs[outs.size() - 3].args[0], 347 * 11 / 2);

  f.resume([&](ShowState& next) {
    next.currentSaying = {std::string(100'000, 'A'), std::string(100'000, 'P')};
  });
  dc.clear();
  f.show->drawCurrentSaying(dc);
  outs = dc.callsOf(Op::TextOut);
  EXPECT_EQ(f.show->drawnBytesLimit(), 350u * 99u);
  EXPECT_EQ(outs.size(), 2 * f.show->drawnBytesLimit() + 2);
  EXPECT_EQ(outs.back().text.size(), f.show->drawnBytesLimit());
}

TEST(SaverShow, LongSayingsAtLargeSizesAreDrawnAsWithoutAnyLimit) {
  // Texts that run below the window and on from the top: the end of the text and the person
  // line after it must land where a pass without any limit puts them.
  struct Case {
    int width, height, points, dpi;
    std::size_t textBytes;
  };
  const Case cases[] = {
      {640, 480, 72, 96, 100},   // the collection's longest at the largest size
      {1280, 720, 72, 96, 250},  // the editor's longest
      {1024, 768, 72, 96, 250},   {800, 600, 60, 96, 250}, {640, 480, 48, 96, 250},
      {1920, 1080, 72, 192, 250}, {640, 480, 72, 96, 250},
  };
  // Double-byte characters with a comma and a full stop here and there, kept at line ends.
  const auto textOf = [](std::size_t bytes) {
    std::string t;
    for (std::size_t i = 0; t.size() < bytes; ++i) {
      t += i % 7 == 6 ? "\x81\x41" : i % 11 == 10 ? "\x81\x42" : "\x88\xa4";
    }
    return t;
  };
  for (const Case& c : cases) {
    Settings font;
    font.fontsize = c.points;
    ShowFixture f;
    f.show->setDisplayFont(createDisplayFont(font, LogFont{}, c.dpi));
    f.show->setClientSize(c.width, c.height);
    f.resume([&](ShowState& next) {
      next.currentSaying = {textOf(c.textBytes), "\x90\x6c\x96\xbc"};
    });
    for (int baseY : {0, c.height / 2, f.show->verticalRange() - 1}) {
      for (bool relief : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " " << c.points << " pt " << c.dpi << " dpi, "
                     << c.textBytes << " bytes, baseY " << baseY << " relief " << relief);
        f.resume([&](ShowState& next) {
          next.reliefMode = relief;
          next.step = 10;
          next.startX = f.show->state().lineHeight / 2;
          next.baseY = baseY;
        });
        RecordingSurface limited(c.width, c.height), whole(c.width, c.height);
        f.show->drawCurrentSaying(limited);
        const int limitedLineY = f.show->state().lineY;
        f.show->drawCurrentSaying(whole, SIZE_MAX);
        EXPECT_EQ(limitedLineY, f.show->state().lineY);
        const auto a = limited.callsOf(Op::TextOut);
        const auto b = whole.callsOf(Op::TextOut);
        ASSERT_EQ(a.size(), c.textBytes + 2);
        for (std::size_t i = 0; i < a.size(); ++i) {
          EXPECT_EQ(a[i].args, b[i].args) << "output " << i;
          EXPECT_EQ(a[i].text, b[i].text) << "output " << i;
        }
      }
    }
  }
}

TEST(SaverShow, TheTimerNeverRunsFasterThanTenMilliseconds) {
  const std::pair<int, int> cases[] = {{INT_MIN, 10}, {-1, 10}, {0, 10},  {1, 10},
                                       {9, 10},       {10, 10}, {11, 11}, {100, 100}};
  for (const auto& [speed, period] : cases) EXPECT_EQ(timerPeriodFor(speed), period) << speed;
}

TEST(SaverShow, ABreakBelowTheWindowContinuesAtTheTopAndSoDoesThePersonLine) {
  ShowFixture f;
  f.show->setClientSize(160, 100);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "\x82\x60";
  f.resume([&](ShowState& next) {
    next.reliefMode = false;
    next.step = 0;
    next.startX = 0;
    next.baseY = 70;
    next.currentSaying = {text, "P"};
  });
  RecordingSurface dc(160, 100);
  f.show->drawCurrentSaying(dc);
  const auto outs = dc.callsOf(Op::TextOut);
  EXPECT_EQ(outs[19].args[1], 0);  // the tenth character: 70 + 16 + 16 > 100
  // 0 + 40 > 100 is false: the person line goes half a line below, at 24.
  EXPECT_EQ(outs.back().args[1], 24);
  f.resume([&](ShowState& next) {
    next.baseY = 80;
    next.currentSaying = {"\x82\x60", "P"};
  });
  dc.clear();
  f.show->drawCurrentSaying(dc);
  EXPECT_EQ(dc.callsOf(Op::TextOut).back().args[1], 0);  // 80 + 40 > 100
}

TEST(SaverShow, ReliefAndFlatPositionsAndColoursOfOnePass) {
  struct Expect {
    int x, y;
    Colour colour;
  };
  for (bool relief : {true, false}) {
    ShowFixture f;
    f.resume([&](ShowState& next) {
      next.reliefMode = relief;
      next.step = 4;  // lift 2
      next.startX = 100;
      next.baseY = 50;
      next.colourScheme = 0;
      next.rampSlope1 = 20;
      next.rampSlope2 = 15;
      // Two characters: a double-byte one and a single byte on the same grid.
      next.currentSaying = {"\x82\x60X", "\x8e\x81"};
    });
    RecordingSurface dc;
    f.show->drawCurrentSaying(dc);
    const Colour face = relief ? rgb(105, 85, 65) : rgb(105, 37, 29);
    const Colour shadow = relief ? rgb(52, 42, 32) : rgb(52, 18, 14);
    const int off = 2;
    const std::vector<Expect> expected =
        relief ? std::vector<Expect>{{100 + off - 2 + 5, 50 + off - 2, shadow},
                                     {100 - 2 + 5, 50 - 2, face},
                                     {116 + off - 2 + 5, 50 + off - 2, shadow},
                                     {116 - 2 + 5, 50 - 2, face},
                                     {116 + off - 2, 74 + off - 2, shadow},
                                     {116 - 2, 74 - 2, face}}
               : std::vector<Expect>{{100 + off, 50 + off, shadow}, {100, 50, face},
                                     {116 + off, 50 + off, shadow}, {116, 50, face},
                                     {116 + off, 74 + off, shadow}, {116, 74, face}};
    const auto outs = dc.callsOf(Op::TextOut);
    ASSERT_EQ(outs.size(), expected.size());
    for (std::size_t i = 0; i < outs.size(); ++i) {
      EXPECT_EQ(outs[i].args[0], expected[i].x) << (relief ? "relief " : "flat ") << i;
      EXPECT_EQ(outs[i].args[1], expected[i].y) << (relief ? "relief " : "flat ") << i;
      EXPECT_EQ(outs[i].textColour, expected[i].colour) << (relief ? "relief " : "flat ") << i;
    }
    // A text colour is set before every single output.
    EXPECT_EQ(dc.callsOf(Op::SetTextColor).size(), outs.size());
  }
}

TEST(SaverShow, ColourRampAtFirstAndLastStepForEveryScheme) {
  // Slopes 15 and 25: the random components end at 155 and 255.
  const struct {
    int scheme;
    Colour last;
  } cases[] = {
      {0, rgb(255, 155, 255)}, {1, rgb(155, 255, 255)}, {2, rgb(155, 255, 255)},
      {3, rgb(155, 255, 255)}, {4, rgb(255, 155, 255)}, {5, rgb(255, 255, 155)},
  };
  for (bool relief : {true, false}) {
    for (const auto& c : cases) {
      ShowFixture f;
      f.resume([&](ShowState& next) {
        next.reliefMode = relief;
        next.colourScheme = c.scheme;
        next.rampSlope1 = 15;
        next.rampSlope2 = 25;
        next.step = 0;
      });
      f.show->rampTextColour();
      EXPECT_EQ(
          rgb(f.show->state().colourRed, f.show->state().colourGreen, f.show->state().colourBlue),
          rgb(5, 5, 5));
      f.resume([&](ShowState& next) { next.step = 10; });
      f.show->rampTextColour();
      EXPECT_EQ(
          rgb(f.show->state().colourRed, f.show->state().colourGreen, f.show->state().colourBlue),
          c.last)
          << "scheme " << c.scheme << (relief ? " relief" : " flat");
    }
  }
}

TEST(SaverShow, RandomEffectDrawsEveryTransitionOverManyErases) {
  ShowFixture f(saverSettings(1, 8));
  RecordingSurface dc;
  std::set<int> effects;
  for (int tick = 0; tick < 20000 && effects.size() < 8; ++tick) {
    const CycleStage before = f.show->state().stage;
    f.show->onTimer(dc);
    dc.clear();
    if (before == CycleStage::Writing && f.show->state().stage == CycleStage::Erasing) {
      effects.insert(f.show->state().eraseEffect);
    }
  }
  EXPECT_EQ(effects, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(SaverShow, AnUnknownEffectKeepsTheWrittenScreen) {
  ShowFixture f(saverSettings(2, 9));
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(Qt::black);
  int tick = 0;
  while (f.show->state().stage == CycleStage::Writing && tick < 1000) {
    ImageSurface dc(image, 96);
    f.show->onTimer(dc);
    ++tick;
  }
  ASSERT_EQ(f.show->state().stage, CycleStage::Erasing);
  const QImage written = image.copy();
  EXPECT_NE(written, QImage(640, 480, QImage::Format_RGB32));
  for (int i = 0; i < 100; ++i) {
    ImageSurface dc(image, 96);
    f.show->onTimer(dc);
  }
  EXPECT_EQ(f.show->state().stage, CycleStage::Erasing);
  EXPECT_EQ(image, written);
}

TEST(SaverShow, NumberZeroHandsOverAtEveryWritingTick) {
  ShowFixture f(saverSettings(0, 0));
  RecordingSurface dc;
  int erases = 0;
  for (int tick = 0; tick < 400; ++tick) {
    const CycleStage before = f.show->state().stage;
    f.show->onTimer(dc);
    erases += before == CycleStage::Writing && f.show->state().stage == CycleStage::Erasing;
  }
  // After tick 1's empty pass, no saying is ever drawn.
  EXPECT_EQ(textsDrawn(dc).size(), 0u);
  EXPECT_GT(erases, 20);
}

TEST(SaverShow, ScreensWithoutVerticalRangeStartEverySayingAtTheTop) {
  for (auto [w, h] : {std::pair{4000, 30}, std::pair{1, 1}, std::pair{40, 40}}) {
    ShowFixture f(saverSettings(2, 8));
    f.show->setClientSize(w, h);
    ASSERT_LE(f.show->verticalRange(), 0);
    RecordingSurface dc(w, h);
    for (int tick = 0; tick < 500; ++tick) {
      f.show->onTimer(dc);
      dc.clear();
      // The first saying of the show starts at the fixed 10 until a range is computed.
      if (f.show->state().sayingsOnScreen >= 0) {
        ASSERT_EQ(f.show->state().baseY, 0) << w << "x" << h << " tick " << tick;
      }
    }
  }
}

}  // namespace
}  // namespace tolvani

namespace tolvani {
namespace {

// The image surface, drawing every textOut at once as it comes.
class TextAtOnceSurface : public ImageSurface {
 public:
  using ImageSurface::ImageSurface;
  void beginBatch() override {}
  void endBatch() override {}
};

TEST(SaverShow, TextGatheredIntoRunsDrawsTheSamePixelsAsEachCharacterAtOnce) {
  // Narrow and short screens fold the long sayings over several lines and back to the top;
  // relief puts every shadow under the faces of its neighbours. Synthesised bold at 72 points
  // reaches past the font's boxes into the neighbours' cells.
  Settings bold;
  bold.fontsize = 72;
  bold.bold = 700;
  struct Case {
    QSize size;
    const Settings* font;
  };
  const Settings plainFont;
  const Case cases[] = {{QSize(1024, 768), &plainFont},
                        {QSize(360, 300), &plainFont},
                        {QSize(200, 120), &plainFont},
                        {QSize(1024, 768), &bold}};
  for (const Case& c : cases) {
    const QSize size = c.size;
    for (int relief : {1, 0}) {
      SCOPED_TRACE(std::to_string(size.width()) + (relief ? " relief " : " flat ") +
                   std::to_string(c.font->fontsize));
      Settings settings = saverSettings(7, 4);
      settings.relief = relief;
      CrtRandom randomA(7);
      CrtRandom randomB(7);
      SaverShow gathered(settings, builtInSayings(), randomA);
      SaverShow atOnce(settings, builtInSayings(), randomB);
      QImage a(size, QImage::Format_RGB32);
      a.fill(0xFF000000);
      QImage b = a.copy();
      for (SaverShow* show : {&gathered, &atOnce}) {
        show->setClientSize(size.width(), size.height());
        show->setDisplayFont(createDisplayFont(*c.font, LogFont{}, 96));
      }
      for (int tick = 0; tick < 120; ++tick) {
        // Without the owner's cache of shapes and masks, Qt draws every pass.
        {
          ImageSurface dc(a, 96);
          gathered.onTimer(dc);
        }
        {
          TextAtOnceSurface dc(b, 96);
          atOnce.onTimer(dc);
        }
        ASSERT_EQ(a, b) << "tick " << tick << ": " << gathered.state().currentSaying.text;
      }
    }
  }
}

}  // namespace
}  // namespace tolvani

namespace tolvani {
namespace {

// What a writer puts on the screen: the rectangles the screen's copy names, from the picture.
void putOnScreen(QImage& screen, const QImage& picture, const std::vector<QRect>& rects) {
  QPainter painter(&screen);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& r : rects) painter.drawImage(r.topLeft(), picture, r);
}

TEST(SaverShow, AnInkMapChangesNoPixelOfAnyTransition) {
  // Every effect in turn over screens of two sayings, on sizes that split the bands of the
  // map unevenly: with the map, black drawn over black is skipped, and the pictures must
  // still be the same at every tick. The screen, sent only what the drawing reported as
  // changed and differs from its copy, must show the picture at every tick.
  for (const QSize size : {QSize(640, 480), QSize(203, 157)}) {
    for (int effect = 0; effect < 8; ++effect) {
      SCOPED_TRACE(std::to_string(size.width()) + " effect " + std::to_string(effect));
      const Settings settings = saverSettings(2, effect);
      CrtRandom randomA(11);
      CrtRandom randomB(11);
      SaverShow mapped(settings, builtInSayings(), randomA);
      SaverShow plain(settings, builtInSayings(), randomB);
      QImage a(size, QImage::Format_RGB32);
      a.fill(0xFF123456);  // unknown pixels: the map starts as all ink
      QImage b = a.copy();
      InkMap ink;
      ink.reset(size);
      for (SaverShow* show : {&mapped, &plain}) {
        show->setClientSize(size.width(), size.height());
        show->setDisplayFont(createDisplayFont(Settings{}, LogFont{}, 96));
      }
      {
        ImageSurface dc(a, 96, &ink);
        eraseBackground(dc, size.width(), size.height());
      }
      {
        ImageSurface dc(b, 96);
        eraseBackground(dc, size.width(), size.height());
      }
      ScreenCopy copy;
      ShapeCache shapes;
      QImage screen(size, QImage::Format_RGB32);
      screen.fill(0xFF654321);
      int erases = 0;
      for (int tick = 0; tick < 400 && erases < 2; ++tick) {
        const CycleStage before = mapped.state().stage;
        putOnScreen(screen, a, copy.takeChanges(a, tickOnImage(mapped, a, 96, &ink, &shapes)));
        tickOnImage(plain, b, 96, nullptr, &shapes);
        ASSERT_EQ(a, b) << "tick " << tick;
        ASSERT_EQ(screen, a) << "tick " << tick;
        erases += before == CycleStage::Erasing && mapped.state().stage == CycleStage::Writing;
      }
      EXPECT_EQ(erases, 2);
    }
  }
}

struct BoldCase {
  QSize size;
  int dpi, fontsize, seed, ticks;
};

TEST(SaverShow, LargeBoldLettersStayWithinTheAreasTheyReport) {
  // Synthesised bold paints beyond the font's own boxes (from 60 points at 96 dpi, 36 at
  // 192): the screen must still get every changed pixel, and the ink map must still hold it,
  // or a wipe leaves pixels of the letters behind on the screen. The first case missed
  // pixels from its first saying on; the others run into a wipe after a bold screen.
  const BoldCase cases[] = {
      {QSize(1280, 720), 96, 72, 132, 60},
      {QSize(480, 360), 192, 36, 5, 70},
      {QSize(640, 480), 96, 60, 7, 170},
  };
  for (const BoldCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.fontsize) + " pt at " + std::to_string(c.dpi) + " dpi");
    Settings settings = saverSettings(c.size.width() > 1000 ? 7 : 2, int(EraseEffect::Random));
    settings.fontsize = c.fontsize;
    settings.bold = 700;
    CrtRandom randomA(std::uint32_t(c.seed));
    CrtRandom randomB(std::uint32_t(c.seed));
    SaverShow mapped(settings, builtInSayings(), randomA);
    SaverShow plain(settings, builtInSayings(), randomB);
    for (SaverShow* show : {&mapped, &plain}) {
      show->setClientSize(c.size.width(), c.size.height());
      show->setDisplayFont(createDisplayFont(settings, LogFont{}, c.dpi));
    }
    QImage a(c.size, QImage::Format_RGB32);
    a.fill(0xFF000000);
    QImage b = a.copy();
    QImage screen = a.copy();
    InkMap ink;
    ink.reset(c.size);
    ScreenCopy copy;
    ShapeCache shapes;
    for (int tick = 0; tick < c.ticks; ++tick) {
      putOnScreen(screen, a, copy.takeChanges(a, tickOnImage(mapped, a, c.dpi, &ink, &shapes)));
      tickOnImage(plain, b, c.dpi, nullptr, &shapes);
      ASSERT_EQ(a, b) << "tick " << tick;
      ASSERT_EQ(screen, a) << "tick " << tick;
    }
  }
}

// Two copies of one screen side by side: one that takes every piece as it goes, and one
// watched, which leaves pieces sent as they are out until a drawing brings it up to date.
// Both must send the same rectangles at every tick, and the screen must show the picture.
class WatchedCopyFixture {
 public:
  explicit WatchedCopyFixture(int effect, QSize size = QSize(640, 480))
      : random_(132), size_(size) {
    Settings settings = saverSettings(2, effect);
    settings.fontsize = 72;  // large letters: their pieces go out as they are
    show_.emplace(settings, builtInSayings(), random_);
    show_->setClientSize(size.width(), size.height());
    show_->setDisplayFont(createDisplayFont(settings, LogFont{}, 96));
    picture_ = QImage(size, QImage::Format_RGB32);
    picture_.fill(0xFF000000);
    screen_ = picture_.copy();
    ink_.reset(size);
    taking_.take(picture_, picture_.rect());
    watched_.take(picture_, picture_.rect());
  }
  // One tick of the show, then draw on the same surface.
  void tick(const std::function<void(ImageSurface&)>& draw = {}) {
    ChangedArea changed;
    {
      ImageSurface surface(picture_, 96, &ink_, &shapes_);
      surface.watchScreen(&watched_);
      show_->onTimer(surface);
      if (draw) draw(surface);
      changed = surface.invalidated() ? ChangedArea::whole(size_) : surface.takeChanges();
    }
    present(changed);
  }
  // A drawing of its own, as a tick.
  void drawOnly(const std::function<void(ImageSurface&)>& draw) {
    ChangedArea changed;
    {
      ImageSurface surface(picture_, 96, &ink_, &shapes_);
      surface.watchScreen(&watched_);
      draw(surface);
      changed = surface.invalidated() ? ChangedArea::whole(size_) : surface.takeChanges();
    }
    present(changed);
  }
  const SaverShow& show() const { return *show_; }
  int ticksSent = 0;

 private:
  void present(const ChangedArea& changed) {
    const std::vector<QRect> sent = watched_.takeWatchedChanges(picture_, changed);
    ASSERT_EQ(sent, taking_.takeChanges(picture_, changed)) << "tick " << ticksSent;
    putOnScreen(screen_, picture_, sent);
    ASSERT_EQ(screen_, picture_) << "tick " << ticksSent;
    ++ticksSent;
  }

  CrtRandom random_;
  QSize size_;
  std::optional<SaverShow> show_;
  QImage picture_;
  QImage screen_;
  InkMap ink_;
  ShapeCache shapes_;
  ScreenCopy taking_;
  ScreenCopy watched_;
};

TEST(SaverShow, AWatchedCopySendsWhatACopyTakingEveryPieceSends) {
  // Every transition after screens of large letters, through two wipes.
  for (int effect = 0; effect < 9; ++effect) {
    SCOPED_TRACE("effect " + std::to_string(effect));
    WatchedCopyFixture f(effect);
    int erases = 0;
    for (int tick = 0; tick < 400 && erases < 2; ++tick) {
      const CycleStage before = f.show().state().stage;
      f.tick();
      if (HasFatalFailure()) return;
      erases += before == CycleStage::Erasing && f.show().state().stage == CycleStage::Writing;
    }
    EXPECT_EQ(erases, 2);
  }
}

TEST(SaverShow, EveryDrawingBringsAWatchedCopyUpToDateFirst) {
  // After passes of large letters, each drawing over them, on a surface of its own and after
  // a pass on the same surface, then a pass and a fill of everything: a drawing that skipped
  // bringing the copy up to date would send a different area, or leave the screen unlike the
  // picture.
  const Colour grey = rgb(90, 120, 150);
  const auto stripes = [](ImageSurface& s) {
    s.beginBatch();
    for (int x = 0; x < 640; x += 3) s.fillSolidRect(x, 0, 1, 480, kBlack);
    s.endBatch();
  };
  const std::vector<std::pair<const char*, std::function<void(ImageSurface&)>>> drawings = {
      {"fill", [&](ImageSurface& s) { s.fillSolidRect(0, 0, 640, 480, grey); }},
      {"black fill", [](ImageSurface& s) { s.fillSolidRect(0, 100, 640, 300, kBlack); }},
      {"columns", stripes},
      {"pattern",
       [&](ImageSurface& s) {
         s.selectBrush(Brush{grey});
         s.patBlt(0, 50, 640, 400);
       }},
      {"scroll", [](ImageSurface& s) { s.bitBlt(0, 0, 640, 480, 3, 5, RasterOp::SrcCopy); }},
      {"merge",
       [](ImageSurface& s) {
         s.selectBrush(Brush{rgb(128, 128, 128)});
         s.bitBlt(0, 0, 640, 480, 0, 0, RasterOp::MergeCopy);
       }},
      {"thin lines",
       [&](ImageSurface& s) {
         s.selectPen(Pen{1, grey});
         for (int y = 0; y < 480; y += 2) {
           s.moveTo(0, y);
           s.lineTo(640, y + 7);
         }
       }},
      {"diagonals",
       [](ImageSurface& s) {
         s.beginBatch();
         for (int x = -480; x < 640; x += 2) {
           s.moveTo(x, 0);
           s.lineTo(x + 480, 480);
         }
         s.endBatch();
       }},
      {"wide line",
       [&](ImageSurface& s) {
         s.selectPen(Pen{40, grey});
         s.moveTo(0, 240);
         s.lineTo(640, 240);
       }},
      {"ring",
       [](ImageSurface& s) {
         s.selectPen(Pen{60, kBlack});
         s.arc(20, 20, 620, 460, 0, 0, 0, 0);
       }},
      {"opaque text",
       [](ImageSurface& s) {
         s.setBkMode(BackgroundMode::Opaque);
         for (int y = 0; y < 480; y += 16) s.textOut(0, y, "TOLVANI TOLVANI TOLVANI TOLVANI");
       }},
      {"repaint", [](ImageSurface& s) { s.invalidateAll(false); }},
  };
  for (const auto& [name, draw] : drawings) {
    for (const bool sameTick : {false, true}) {
      SCOPED_TRACE(std::string(name) + (sameTick ? ", after a pass" : ""));
      WatchedCopyFixture f(0);
      // The first saying's passes, then some of the second's.
      for (int tick = 0; tick < 25; ++tick) f.tick();
      if (sameTick) {
        f.tick(draw);
      } else {
        f.drawOnly(draw);
      }
      f.tick();
      // A compare of everything reads whatever the copy still left out; then black stripes
      // over it, which go out as they are, and the same fill again: a copy that missed the
      // stripes would find nothing to send.
      const auto fill = [](ImageSurface& s) { s.fillSolidRect(0, 0, 640, 480, rgb(1, 2, 3)); };
      f.drawOnly(fill);
      f.drawOnly(stripes);
      f.drawOnly(fill);
    }
  }
}

TEST(SaverShowIdle, SleepingThroughTheIdleTicksDrawsTheSameOnTheSameTicks) {
  // A timer that sleeps through the ticks idleTicksAhead names, counting them when it wakes,
  // against one that wakes every tick: the ticks it sleeps through must draw nothing, and
  // whenever it wakes the picture and the cycle must be those of the other.
  const QSize size(640, 480);
  for (const int number : {0, 1, 7}) {
    SCOPED_TRACE("number " + std::to_string(number));
    const Settings settings = saverSettings(number, 5);
    CrtRandom randomA(7);
    CrtRandom randomB(7);
    SaverShow every(settings, builtInSayings(), randomA);
    SaverShow sleeping(settings, builtInSayings(), randomB);
    QImage a(size, QImage::Format_RGB32);
    a.fill(0xFF000000);
    QImage b = a.copy();
    for (SaverShow* show : {&every, &sleeping}) {
      show->setClientSize(size.width(), size.height());
      show->setDisplayFont(createDisplayFont(Settings{}, LogFont{}, 96));
    }
    int wakeAt = 0;
    int counted = 0;
    int slept = 0;
    for (int tick = 0; tick < 600; ++tick) {
      const ChangedArea drawn = tickOnImage(every, a, 96);
      if (tick < wakeAt) {
        ++slept;
        ASSERT_TRUE(drawn.isEmpty()) << "a tick slept through draws, tick " << tick;
        continue;
      }
      sleeping.countIdleTicks(counted);
      tickOnImage(sleeping, b, 96);
      ASSERT_EQ(a, b) << "tick " << tick;
      ASSERT_EQ(sleeping.state().step, every.state().step) << "tick " << tick;
      ASSERT_EQ(sleeping.state().stage, every.state().stage) << "tick " << tick;
      ASSERT_EQ(sleeping.state().sayingsOnScreen, every.state().sayingsOnScreen) << "tick " << tick;
      counted = sleeping.idleTicksAhead();
      wakeAt = tick + 1 + counted;
    }
    // Nine idle steps of every saying; where no saying is ever drawn, only the nine of the
    // empty pass that starts the show.
    if (number == 0) {
      EXPECT_EQ(slept, 9);
    } else {
      EXPECT_GT(slept, 600 / 4);
    }
  }
}

}  // namespace
}  // namespace tolvani

namespace tolvani {
namespace {

struct MaskCase {
  QSize size;
  int dpi, fontsize, weight, relief, number, seed, ticks;
};

// The largest difference of a channel between the pictures, and the count of pixels that differ.
std::pair<int, int> difference(const QImage& a, const QImage& b) {
  int worst = 0;
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (p[x] == q[x]) continue;
      ++count;
      worst =
          std::max({worst, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                    std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
  }
  return {worst, count};
}

TEST(SaverShow, PassesBlendedFromMasksAreTheSameAsQtDrawingThem) {
  // The passes of a saying after the first are blended from the masks of the first; a surface
  // without the owner's cache keeps none and has Qt draw every pass. Small and large letters
  // (filled as outlines above 64 pixels), bold, flat and relief, sayings cut by the edges.
  // Outlines moved by whole pixels (the relief passes) are Qt's first drawing moved, where Qt
  // would flatten their curves anew: a few edge pixels may differ by a few levels, no more.
  const MaskCase cases[] = {
      {QSize(640, 480), 96, 12, 400, 1, 7, 1, 200},
      {QSize(1280, 720), 96, 36, 700, 1, 7, 3, 120},
      {QSize(1001, 757), 192, 36, 700, 0, 2, 4242, 160},
      {QSize(1920, 1080), 96, 100, 400, 0, 7, 7, 120},
      {QSize(1280, 720), 96, 72, 700, 1, 7, 132, 200},
      {QSize(480, 360), 96, 60, 400, 1, 2, 5, 160},
  };
  for (const MaskCase& c : cases) {
    const bool moved = c.relief && c.fontsize * c.dpi / 72 > 64;
    SCOPED_TRACE(std::to_string(c.fontsize) + " pt at " + std::to_string(c.dpi) + " dpi, weight " +
                 std::to_string(c.weight) + ", relief " + std::to_string(c.relief));
    Settings settings = saverSettings(c.number, int(EraseEffect::Random));
    settings.fontsize = c.fontsize;
    settings.bold = c.weight;
    settings.relief = c.relief;
    CrtRandom randomA(std::uint32_t(c.seed));
    CrtRandom randomB(std::uint32_t(c.seed));
    SaverShow masked(settings, builtInSayings(), randomA);
    SaverShow drawn(settings, builtInSayings(), randomB);
    for (SaverShow* show : {&masked, &drawn}) {
      show->setClientSize(c.size.width(), c.size.height());
      show->setDisplayFont(createDisplayFont(settings, LogFont{}, c.dpi));
    }
    QImage a(c.size, QImage::Format_RGB32);
    a.fill(0xFF000000);
    QImage b = a.copy();
    ShapeCache shapes;
    for (int tick = 0; tick < c.ticks; ++tick) {
      tickOnImage(masked, a, c.dpi, nullptr, &shapes);
      tickOnImage(drawn, b, c.dpi, nullptr, nullptr);
      if (!moved) {
        ASSERT_EQ(a, b) << "tick " << tick;
        continue;
      }
      const auto [worst, count] = difference(a, b);
      ASSERT_LE(worst, 8) << "tick " << tick;
      ASSERT_LE(count, 100) << "tick " << tick;
      b = a.copy();  // each pass compared on its own
    }
  }
}

}  // namespace
}  // namespace tolvani
