/*
 * Checks how stored font settings turn into the font request, line height and shadow offset used
 * for display. Each test passes settings, an empty base LogFont and a dpi to createDisplayFont and
 * compares the returned fields.
 */
#include "saver/display_font.h"

#include <gtest/gtest.h>

namespace tolvani {
namespace {

Settings fontSettings(int size, int bold = 400, int italic = 0, QString name = "System") {
  Settings s;
  s.fontsize = size;
  s.bold = bold;
  s.italic = italic;
  s.fontname = name;
  return s;
}

TEST(DisplayFont, SizeToPixelsAndShadowOffsetTable) {
  // The line height is points * dpi / 72 rounded to nearest: 8 points at 96 dpi is 10.67, so 11.
  // The offsets match half the square root of that height, cut to a whole number: 16 gives 2 and
  // 120 gives 5. Zero and negative heights give 0.
  const struct {
    int points, dpi, lineHeight, offset;
  } cases[] = {
      {8, 96, 11, 1},    {10, 96, 13, 1},  {12, 96, 16, 2},   {16, 96, 21, 2},  {24, 96, 32, 2},
      {36, 96, 48, 3},   {48, 96, 64, 4},  {72, 96, 96, 4},   {8, 120, 13, 1},  {10, 120, 17, 2},
      {12, 120, 20, 2},  {16, 120, 27, 2}, {24, 120, 40, 3},  {36, 120, 60, 3}, {48, 120, 80, 4},
      {72, 120, 120, 5}, {0, 96, 0, 0},    {-10, 96, -13, 0},
  };
  for (const auto& c : cases) {
    const DisplayFont f = createDisplayFont(fontSettings(c.points), LogFont{}, c.dpi);
    EXPECT_EQ(f.lineHeight, c.lineHeight) << c.points << "pt at " << c.dpi;
    // By the Windows convention a negative height asks for character height, not cell height. A
    // stored size of -10 therefore ends up as +13.
    EXPECT_EQ(f.font.height, -c.lineHeight);
    EXPECT_EQ(f.shadowOffset, c.offset) << c.points << "pt at " << c.dpi;
  }
}

TEST(DisplayFont, NothingStoredGivesSystemSixteenPixelsUpright) {
  const DisplayFont f = createDisplayFont(Settings{}, LogFont{}, 96);
  EXPECT_EQ(f.font.faceName, "System");
  EXPECT_EQ(f.font.height, -16);
  EXPECT_EQ(f.font.width, 0);
  EXPECT_EQ(f.font.weight, 400);
  EXPECT_FALSE(f.font.italic);
  EXPECT_EQ(f.shadowOffset, 2);
}

TEST(DisplayFont, WeightAsStoredItalicOnlyForOne) {
  EXPECT_EQ(createDisplayFont(fontSettings(12, 600), LogFont{}, 96).font.weight, 600);
  EXPECT_TRUE(createDisplayFont(fontSettings(12, 400, 1), LogFont{}, 96).font.italic);
  // Only exactly 1 means italic; other nonzero values stay upright.
  EXPECT_FALSE(createDisplayFont(fontSettings(12, 400, 2), LogFont{}, 96).font.italic);
  EXPECT_FALSE(createDisplayFont(fontSettings(12, 400, -1), LogFont{}, 96).font.italic);
}

TEST(DisplayFont, FaceNameIsCopiedByteForByteUpToThirtyOneBytes) {
  // A Windows face name field holds 32 bytes including its terminator, hence 31.
  const QString forty = QString(40, 'a');
  EXPECT_EQ(createDisplayFont(fontSettings(12, 400, 0, forty), LogFont{}, 96).font.faceName,
            std::string(31, 'a'));
  EXPECT_EQ(createDisplayFont(fontSettings(12, 400, 0, "100% Font"), LogFont{}, 96).font.faceName,
            "100% Font");
  // The limit counts CP932 bytes: these five characters take ten.
  EXPECT_EQ(createDisplayFont(fontSettings(12, 400, 0, QString::fromUtf8("ＭＳ\u3000明朝")),
                              LogFont{}, 96)
                .font.faceName,
            "\x82\x6c\x82\x72\x81\x40\x96\xbe\x92\xa9");
}

}  // namespace
}  // namespace tolvani
