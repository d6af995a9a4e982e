/*
 * Checks the idle watcher's text handling and its list of inhibitors, without a bus or a display.
 * The text side covers the command's arguments, the choice of language from the locale variables,
 * the messages and the idle delay read from GNOME. The list hands out a cookie for each inhibitor
 * and gives it up by cookie or by owner.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "idle/idle_text.h"
#include "idle/inhibitors.h"

namespace tolvani {
namespace {

TEST(IdleWatcher, ArgumentsAreNoneOrOneWholeNumberOfSeconds) {
  struct Case {
    std::vector<const char*> arguments;
    std::optional<unsigned> seconds;
    const char* bad;  // the argument named in the message, null when accepted
  };
  // The limit comes from milliseconds held in 32 bits: 4294967 * 1000 = 4294967000 still fits
  // under 4294967295, while 4294968 * 1000 does not. Signs, spaces and units are refused, and with
  // two arguments the second is the one named.
  const Case cases[] = {
      {{}, std::nullopt, nullptr},
      {{"1"}, 1u, nullptr},
      {{"600"}, 600u, nullptr},
      {{"4294967"}, 4294967u, nullptr},  // the largest whole seconds in 32-bit milliseconds
      {{"4294968"}, std::nullopt, "4294968"},
      {{"0"}, std::nullopt, "0"},
      {{"-5"}, std::nullopt, "-5"},
      {{"+5"}, std::nullopt, "+5"},
      {{" 5"}, std::nullopt, " 5"},
      {{"5s"}, std::nullopt, "5s"},
      {{""}, std::nullopt, ""},
      {{"99999999999999999999"}, std::nullopt, "99999999999999999999"},
      {{"5", "6"}, std::nullopt, "6"},
  };
  for (const Case& c : cases) {
    // The list holds the arguments alone, without a program name in front.
    const IdleArguments got = parseIdleArguments(int(c.arguments.size()), c.arguments.data());
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    EXPECT_EQ(got.seconds, c.seconds);
    EXPECT_EQ(got.bad, c.bad != nullptr);
    // A null bad cannot be compared as text, so the named argument is looked at only for refused
    // cases.
    if (c.bad) {
      EXPECT_EQ(got.badArgument, c.bad);
    }
  }
}

TEST(IdleWatcher, LanguageFollowsTheLocaleThatTheCLibraryWouldTake) {
  struct Case {
    const char *lcAll, *lcMessages, *lang;
    IdleLanguage language;
  };
  const auto ja = IdleLanguage::Japanese, en = IdleLanguage::English;
  // The first variable that is set and not empty decides, in the order LC_ALL, LC_MESSAGES, LANG.
  // The language part must be exactly "ja", so "jam" is English.
  const Case cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", ja},
      {nullptr, nullptr, "ja", ja},
      {nullptr, nullptr, "ja_JP.eucJP", ja},
      {nullptr, nullptr, "C.UTF-8", en},
      {nullptr, nullptr, nullptr, en},
      {nullptr, nullptr, "jam", en},
      {"C", nullptr, "ja_JP.UTF-8", en},  // LC_ALL wins
      {"", "ja_JP.UTF-8", "C", ja},       // an empty one counts as unset
      {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", en},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idleLanguage(c.lcAll, c.lcMessages, c.lang), c.language)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(IdleWatcher, MessagesNameTheDetailInEitherLanguage) {
  EXPECT_EQ(idleMessage(IdleMessage::BadSeconds, IdleLanguage::Japanese, "x"),
            "tolvani: --idle の待ち時間 \"x\" は秒数 (1 から 4294967) ではありません。\n");
  EXPECT_EQ(idleMessage(IdleMessage::CannotStart, IdleLanguage::English, "No such file"),
            "tolvani: cannot start the screen saver (No such file).\n");
}

TEST(IdleWatcher, GnomeIdleDelayIsSecondsAndZeroMeansNone) {
  // The number may come with or without its type in front; anything after it makes the whole text
  // count as no delay.
  const std::pair<const char*, std::optional<unsigned>> cases[] = {
      {"uint32 300\n", 300u},       {"300\n", 300u},
      {"uint32 0\n", std::nullopt}, {"", std::nullopt},
      {"uint32 x\n", std::nullopt}, {"uint32 300 junk\n", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(parseGnomeIdleDelay(text), seconds) << text;
}

TEST(IdleWatcher, InhibitorsAreReleasedByCookieOrWithTheirProgram) {
  InhibitorList list;
  EXPECT_TRUE(list.empty());
  // One program may hold several inhibitors, so a second add for ":1.5" must give a cookie of its
  // own.
  const uint32_t a = list.add(":1.5"), b = list.add(":1.5"), c = list.add(":1.9");
  EXPECT_EQ(std::set<uint32_t>({a, b, c}).size(), 3u);
  EXPECT_NE(a, 0u);
  EXPECT_FALSE(list.remove(12345));
  EXPECT_TRUE(list.remove(c));
  EXPECT_FALSE(list.remove(c));  // released once only
  EXPECT_FALSE(list.empty());
  list.removeOwner(":1.9");  // no longer holds any
  EXPECT_FALSE(list.empty());
  list.removeOwner(":1.5");  // left the bus: both of its inhibitors go
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace tolvani
