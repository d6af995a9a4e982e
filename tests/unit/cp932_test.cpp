/*
 * Pins the conversion between CP932 bytes and Unicode text in both directions, and the range of
 * lead bytes that open a two-byte character. The two directions treat failure differently:
 * undecodable bytes become kReplacementChar, while a character without a CP932 form becomes '?'.
 */
#include "platform/text/cp932.h"

#include <gtest/gtest.h>

namespace tolvani {
namespace {

TEST(Cp932, DecodesTheWindowsFormsNotShiftJis) {
  // Shift JIS tables commonly map this pair to the wave dash U+301C; CP932 gives the fullwidth
  // tilde.
  EXPECT_EQ(cp932ToUnicode("\x81\x60"), QString(QChar(0xFF5E)));
  EXPECT_EQ(cp932ToUnicode("\x5c"), QString("\\"));
  EXPECT_EQ(cp932ToUnicode("\x87\x40"), QString::fromUtf8("①"));  // NEC row
  EXPECT_EQ(cp932ToUnicode("\xb7\xac\xdd\xbe\xd9"), QString::fromUtf8("ｷｬﾝｾﾙ"));
  EXPECT_EQ(cp932ToUnicode("\x82\xd5\x82\xea\x82\xd1\x82\xe3\x81\x60!"),
            QString::fromUtf8("ぷれびゅ～!"));
}

TEST(Cp932, UndecodableBytesBecomeOneReplacementEachAndDecodingGoesOn) {
  const QString r(kReplacementChar);
  // An invalid pair is consumed whole, so 82 FF yields one mark, not two.
  const std::pair<std::string, QString> cases[] = {
      {"a\x82\xff"
       "b",
       "a" + r + "b"},
      {"ab\x82", "ab" + r},
      {std::string("\x80", 1), r},
      {"\xa0z", r + "z"},
      {"\xfd\xfe\xff", r + r + r},
      {std::string("x\0y", 3), QString::fromUtf8("x\0y", 3)},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(cp932ToUnicode(bytes), text);
  }
}

TEST(Cp932, EncodesAndReportsWhatHasNoForm) {
  EXPECT_EQ(unicodeToCp932(QString::fromUtf8("ＭＳ\u3000明朝")),
            "\x82\x6c\x82\x72\x81\x40\x96\xbe\x92\xa9");
  EXPECT_TRUE(encodableInCp932(QString::fromUtf8("～")));
  EXPECT_FALSE(encodableInCp932(QString::fromUtf8("a😀b")));
  // The emoji takes two UTF-16 units but yields a single '?'.
  EXPECT_EQ(unicodeToCp932(QString::fromUtf8("a😀b")), "a?b");
}

TEST(Cp932, LeadBytes) {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(isLeadByte(static_cast<unsigned char>(b)), lead) << b;
  }
}

}  // namespace
}  // namespace tolvani
