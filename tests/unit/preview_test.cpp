/*
 * Checks the small preview picture in two steps: first the geometry worked out for its label from
 * pane, point size and dpi, then the calls a recording surface receives when the picture is drawn.
 * The drawing test repeats the first row of the geometry table, so both must agree.
 */
#include <gtest/gtest.h>

#include "preview/preview_picture.h"
#include "support/recording_surface.h"

namespace tolvani {
namespace {

using Op = RecordedCall::Op;

TEST(PreviewPicture, LabelGeometryFollowsPixelsForPlaceAndPointsForTheShadow) {
  const QRect pane(0, 0, 152, 112);
  const struct {
    // In each row faceX is 76 - pixels * 11 / 4 and faceY is 56 - pixels / 2, both quotients cut
    // to whole numbers: 21 pixels give 76 - 57 = 19 and 56 - 10 = 46. Large sizes go negative, so
    // the label starts outside the pane.
    int points, dpi, pixels, offset, faceX, faceY;
  } cases[] = {
      {16, 96, 21, 2, 19, 46},       {16, 120, 27, 2, 2, 43},     {9, 96, 12, 1, 43, 50},
      {9, 120, 15, 1, 35, 49},       {12, 96, 16, 1, 32, 48},     {12, 120, 20, 1, 21, 46},
      {72, 96, 96, 4, -188, 8},      {72, 120, 120, 4, -254, -4}, {100, 96, 133, 5, -289, -10},
      {100, 120, 167, 5, -383, -27},
  };
  for (const auto& c : cases) {
    const PreviewLabelGeometry g = previewLabelGeometry(pane, c.points, c.dpi);
    EXPECT_EQ(g.pixelHeight, c.pixels) << c.points << "pt at " << c.dpi;
    EXPECT_EQ(g.offset, c.offset) << c.points << "pt at " << c.dpi;
    EXPECT_EQ(g.faceX, c.faceX) << c.points << "pt at " << c.dpi;
    EXPECT_EQ(g.faceY, c.faceY) << c.points << "pt at " << c.dpi;
    EXPECT_EQ(g.shadowX, c.faceX + c.offset);
    EXPECT_EQ(g.shadowY, c.faceY + c.offset);
  }
  EXPECT_EQ(previewLabelGeometry(pane, -4, 96).offset, 0);
}

TEST(PreviewPicture, BlackThenGreyShadowThenWhiteFaceInTheStoredFont) {
  Settings s;
  s.fontname = QString::fromUtf8("ＭＳ\u3000明朝");
  s.fontsize = 16;
  s.bold = 700;
  s.italic = 2;
  RecordingSurface dc(152, 112, 96);
  drawPreviewPicture(dc, QRect(0, 0, 152, 112), s);
  const auto fonts = dc.callsOf(Op::SelectFont);
  ASSERT_EQ(fonts.size(), 2u);
  // The same font name in Shift_JIS, two bytes for each of its five characters.
  EXPECT_EQ(fonts[0].text, "\x82\x6c\x82\x72\x81\x40\x96\xbe\x92\xa9");
  EXPECT_EQ(fonts[0].args, (std::vector<int>{-21, 0, 700, 0}));
  const auto fills = dc.callsOf(Op::PatBlt);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].args, (std::vector<int>{0, 0, 152, 112}));
  EXPECT_EQ(fills[0].brush.colour, kBlack);
  const auto texts = dc.callsOf(Op::TextOut);
  ASSERT_EQ(texts.size(), 2u);
  // The shadow comes first, 2 pixels right and down of the face, so that the face covers it where
  // they overlap.
  EXPECT_EQ(texts[0].args, (std::vector<int>{21, 48}));
  EXPECT_EQ(texts[0].textColour, rgb(127, 127, 127));
  EXPECT_EQ(texts[0].bkMode, BackgroundMode::Transparent);
  EXPECT_EQ(texts[1].args, (std::vector<int>{19, 46}));
  EXPECT_EQ(texts[1].textColour, kWhite);
  EXPECT_EQ(texts[1].text, std::string(kPreviewLabel));
}

}  // namespace
}  // namespace tolvani
