// Checks the compiled built-in tables against the rules that the layout and drawing code
// rely on: every entry present and non-empty, sizes within the text and name limits, valid
// CP932 throughout and double-byte characters only in the texts.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "saver/saying.h"

namespace tolvani {
namespace {

// The whole of `in` converted, or nothing when iconv rejects any of it.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 4, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc != 0 || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// True when the bytes decode as CP932 and encode back to the very same bytes.
bool roundTripsThroughCp932(std::string_view cp932) {
  auto utf8 = convert("UTF-8", "CP932", cp932);
  if (!utf8) return false;
  auto back = convert("CP932", "UTF-8", *utf8);
  return back && *back == cp932;
}

bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool isDoubleByteOnly(std::string_view s) {
  if (s.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    if (!isLeadByte(static_cast<unsigned char>(s[i])) ||
        !isTrailByte(static_cast<unsigned char>(s[i + 1]))) {
      return false;
    }
  }
  return true;
}

std::string where(int table, int index) {
  return "table " + std::to_string(table + 1) + ", entry " + std::to_string(index);
}

// The checks below pass only if these helpers can fail.
TEST(BuiltInSayings, HelpersRejectSingleBytesAndBrokenCp932) {
  EXPECT_TRUE(isDoubleByteOnly("\x82\xa0\x81\x60"));  // "あ～"
  EXPECT_FALSE(
      isDoubleByteOnly("\x82\xa0"
                       "A"));
  EXPECT_FALSE(isDoubleByteOnly("\xb1\xb2"));  // two half-width katakana
  EXPECT_FALSE(isDoubleByteOnly("\x82\x0a"));
  EXPECT_TRUE(roundTripsThroughCp932("\x82\xa0\x81\x60"));
  EXPECT_FALSE(roundTripsThroughCp932("\x82"));
  EXPECT_FALSE(roundTripsThroughCp932("\x82\xa0\xff"));
}

// A table initialised with too few entries would leave empty ones at its end, so this also
// checks that all 100 entries of every table are really there.
TEST(BuiltInSayings, EveryEntryHasTextAndPersonWithinTheirSizes) {
  const SayingTables& tables = builtInSayings();
  for (int t = 0; t < kTableCount; ++t) {
    for (int i = 0; i < kTableSize; ++i) {
      const SayingRef& s = tables[t][i];
      SCOPED_TRACE(where(t, i));
      EXPECT_FALSE(s.text.empty());
      EXPECT_FALSE(s.person.empty());
      EXPECT_LE(s.text.size(), 100u);
      EXPECT_LE(s.person.size(), 22u);
      // The strings are also used as C strings; an embedded NUL would cut them short.
      EXPECT_EQ(s.text.find('\0'), std::string_view::npos);
      EXPECT_EQ(s.person.find('\0'), std::string_view::npos);
    }
  }
}

TEST(BuiltInSayings, TextsAreDoubleByteOnlyAndEverythingRoundTripsThroughCp932) {
  const SayingTables& tables = builtInSayings();
  for (int t = 0; t < kTableCount; ++t) {
    for (int i = 0; i < kTableSize; ++i) {
      const SayingRef& s = tables[t][i];
      SCOPED_TRACE(where(t, i));
      EXPECT_TRUE(isDoubleByteOnly(s.text));
      EXPECT_TRUE(roundTripsThroughCp932(s.text));
      EXPECT_TRUE(roundTripsThroughCp932(s.person));
    }
  }
}

// Guards the conversion step against writing one file into several tables.
TEST(BuiltInSayings, TheFiveTablesAreDistinct) {
  const SayingTables& tables = builtInSayings();
  std::set<std::string_view> firstTexts;
  for (const SayingTable& table : tables) firstTexts.insert(table[0].text);
  EXPECT_EQ(firstTexts.size(), static_cast<std::size_t>(kTableCount));
}

// The layout's shortest and longest cases are in the collection, and only the two intended
// repeats occur: one proverb twice in table 4, one saying in tables 2 and 4 under two names.
TEST(BuiltInSayings, SizesSpanOneToFiftyCharactersAndOnlyTheIntendedEntriesRepeat) {
  const SayingTables& tables = builtInSayings();
  std::size_t shortest = SIZE_MAX, longest = 0;
  std::multiset<std::string_view> texts;
  for (const SayingTable& table : tables) {
    for (const SayingRef& s : table) {
      shortest = std::min(shortest, s.text.size());
      longest = std::max(longest, s.text.size());
      texts.insert(s.text);
    }
  }
  EXPECT_EQ(shortest, 2u);
  EXPECT_EQ(longest, 100u);
  std::vector<std::string> repeated;
  for (auto it = texts.begin(); it != texts.end(); it = texts.upper_bound(*it)) {
    if (texts.count(*it) > 1) repeated.emplace_back(*it);
  }
  EXPECT_EQ(repeated.size(), 2u);
  // 一寸の虫にも五分の魂。
  EXPECT_EQ(texts.count("\x88\xea\x90\xa1\x82\xcc\x92\x8e\x82\xc9\x82\xe0\x8c\xdc\x95\xaa\x82\xcc"
                        "\x8d\xb0\x81\x42"),
            2u);
}

}  // namespace
}  // namespace tolvani
