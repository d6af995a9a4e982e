/*
 * Checks what the command line and the environment decide: the mode for a switch, the render
 * options, and the daemon's form and window. It also holds a number reader and a random generator
 * to the exact results of their C run-time counterparts. Tables of literal arguments drive the
 * parsers. For the daemon, parsing comes first, and its result is then passed to
 * chooseDaemonWindow with an environment value and a root window id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/daemon_options.h"
#include "app/render_mode.h"
#include "app/saver_app.h"
#include "platform/crt_random.h"

namespace tolvani {
namespace {

using Mode = SaverApp::Mode;

struct SwitchCase {
  const char* argument;
  Mode mode;
};

TEST(SaverApp, SwitchTableSelectsModeFromFirstByteAfterOnePrefix) {
  // At most one leading '/' or '-' is skipped and the next byte decides, with case counting. So
  // "/screen" and "/s:99" both come down to 's', while "--s" leaves '-' to decide and gives None.
  const SwitchCase cases[] = {
      {"/s", Mode::Saver},
      {"-s", Mode::Saver},
      {"s", Mode::Saver},
      {"/screen", Mode::Saver},
      {"/s:99", Mode::Saver},
      {"/c", Mode::Settings},
      {"/c:662", Mode::Settings},
      {"-config", Mode::Settings},
      {"/p", Mode::Preview},
      {"/pa", Mode::Preview},
      {"/a", Mode::PasswordChange},
      {"/S", Mode::None},
      {"/C", Mode::None},
      {"--s", Mode::None},
      {"//s", Mode::None},
      {"/", Mode::None},
      {"-", Mode::None},
      {"", Mode::None},
  };
  for (const auto& c : cases) {
    const char* argv[] = {"tolvani", c.argument, nullptr};
    EXPECT_EQ(SaverApp::selectMode(2, argv), c.mode) << "argument '" << c.argument << "'";
  }
}

TEST(SaverApp, NoArgumentIsTheSaverAndLaterArgumentsPlayNoPart) {
  // A missing argument differs from an empty one: argc 1 gives Saver, whereas "" in the table
  // above gives None.
  const char* none[] = {"tolvani", nullptr};
  EXPECT_EQ(SaverApp::selectMode(1, none), Mode::Saver);
  const char* preview[] = {"tolvani", "/p", "662", nullptr};
  EXPECT_EQ(SaverApp::selectMode(3, preview), Mode::Preview);
}

TEST(SaverApp, AtolReadsLikeTheCLibrary) {
  // The result wraps to 32 bits even where long is wider, so 4294967295 (2^32 - 1) reads as -1.
  // Reading stops at the first byte after the digits, which makes " \t12 34" give 12.
  const std::pair<const char*, long> cases[] = {
      {"662", 662}, {"  42x", 42}, {"-17", -17},       {"+5", 5},        {"xyz", 0},
      {"", 0},      {"0", 0},      {"4294967295", -1}, {" \t12 34", 12},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(atolCompat(text), value) << text;
  // Null is accepted here and reads as 0, although the C library's atol has no defined result for
  // it.
  EXPECT_EQ(atolCompat(nullptr), 0);
}

TEST(CrtRandom, MatchesTheOldRunTimeSequence) {
  CrtRandom r;
  // The four values below hold only for seed 1 and in this order, so no other draw may come
  // between them.
  r.srand(1);
  EXPECT_EQ(r.rand(), 41);
  EXPECT_EQ(r.rand(), 18467);
  EXPECT_EQ(r.rand(), 6334);
  EXPECT_EQ(r.rand(), 26500);
  for (int i = 0; i < 10000; ++i) {
    const int v = r.rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

TEST(RenderOptions, DefaultsAndEveryOption) {
  QString error;
  auto o = parseRenderOptions({"--render", "out.png"}, &error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->file, "out.png");
  EXPECT_EQ(o->ticks, 200);
  EXPECT_EQ(o->width, 1280);
  EXPECT_EQ(o->height, 720);
  EXPECT_EQ(o->dpi, 96);
  EXPECT_FALSE(o->seed);

  o = parseRenderOptions(
      {"--render", "a.png", "--ticks", "5", "--size", "640x480", "--dpi", "120", "--seed", "7"},
      &error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->ticks, 5);
  EXPECT_EQ(o->width, 640);
  EXPECT_EQ(o->height, 480);
  EXPECT_EQ(o->dpi, 120);
  // An empty optional compares unequal to a value, so this also proves that the seed was set.
  EXPECT_EQ(o->seed, 7u);
}

TEST(RenderOptions, BadArgumentsAreRefusedWithAMessage) {
  // Ticks, both sides of the size and the dpi must be above zero, and a seed may not be negative.
  // "0x480" stands for width 0 and height 480 here, not for a hex number.
  const std::vector<QStringList> bad = {
      {"--render"},
      {"--render", "--ticks"},
      {"--render", "a.png", "--ticks"},
      {"--render", "a.png", "--ticks", "0"},
      {"--render", "a.png", "--ticks", "abc"},
      {"--render", "a.png", "--size", "640"},
      {"--render", "a.png", "--size", "0x480"},
      {"--render", "a.png", "--dpi", "-3"},
      {"--render", "a.png", "--seed", "-1"},
      {"--render", "a.png", "--colour", "red"},
  };
  for (const auto& args : bad) {
    // A fresh string for each case keeps an earlier message from satisfying the check below.
    QString error;
    EXPECT_FALSE(parseRenderOptions(args, &error)) << args.join(' ').toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(DaemonOptions, TheDaemonsFormsAndTheWindowTheyName) {
  using Form = DaemonOptions::Form;
  // One or two dashes are equal and the order is free. 0x1a00003 and 27262979 are the same id in
  // hex and decimal. Arguments without a root option give NotDaemon, but once -root is there, an
  // unknown argument, a wrong-case one or an unusable id gives Bad.
  const struct {
    QStringList args;
    Form form;
    std::optional<unsigned long> id;
  } cases[] = {
      {{"-root"}, Form::Ok, std::nullopt},
      {{"--root"}, Form::Ok, std::nullopt},
      {{"-root", "-window-id", "0x1a00003"}, Form::Ok, 0x1a00003ul},
      {{"--window-id", "27262979", "--root"}, Form::Ok, 27262979ul},
      {{"/s"}, Form::NotDaemon, std::nullopt},
      {{"-r"}, Form::NotDaemon, std::nullopt},
      {{}, Form::NotDaemon, std::nullopt},
      {{"-root", "-window-id"}, Form::Bad, std::nullopt},
      {{"-root", "-window-id", "xyz"}, Form::Bad, std::nullopt},
      {{"-root", "-window-id", "0"}, Form::Bad, std::nullopt},
      {{"-root", "/s"}, Form::Bad, std::nullopt},
      {{"-root", "-ROOT"}, Form::Bad, std::nullopt},
  };
  for (const auto& c : cases) {
    const DaemonOptions o = parseDaemonOptions(c.args);
    EXPECT_EQ(o.form, c.form) << c.args.join(' ').toStdString();
    EXPECT_EQ(o.windowId, c.id) << c.args.join(' ').toStdString();
    if (c.form == Form::Bad) {
      EXPECT_FALSE(o.error.isEmpty());
    }
  }
}

TEST(DaemonOptions, WindowIdWinsThenTheEnvironmentThenTheRoot) {
  DaemonOptions given = parseDaemonOptions({"-root", "-window-id", "0x20"});
  EXPECT_EQ(chooseDaemonWindow(given, "0x30", 1), 0x20ul);
  const DaemonOptions plain = parseDaemonOptions({"-root"});
  EXPECT_EQ(chooseDaemonWindow(plain, "0x30", 1), 0x30ul);  // hex, as XScreenSaver writes it
  EXPECT_EQ(chooseDaemonWindow(plain, "48", 1), 48ul);      // decimal, as xsecurelock does
  // An empty or unreadable environment value falls back to the root id passed in, here 1.
  EXPECT_EQ(chooseDaemonWindow(plain, "", 1), 1ul);
  EXPECT_EQ(chooseDaemonWindow(plain, "junk", 1), 1ul);
}

}  // namespace
}  // namespace tolvani
