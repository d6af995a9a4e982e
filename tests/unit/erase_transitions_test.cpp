// The erase transitions: their geometry through a recording surface, their pixels on an
// image surface, and the length of every erase stage.
#include "saver/erase_transitions.h"

#include <gtest/gtest.h>

#include <QImage>
#include <climits>
#include <random>
#include <vector>

#include "platform/image_surface.h"
#include "support/recording_surface.h"

namespace tolvani {
namespace {

using Op = RecordedCall::Op;

// Runs one frame with the given step on entry and returns the calls it made.
std::vector<RecordedCall> frame(EraseEffect effect, int width, int height, int s) {
  // Stage and step are locals here, so what the frame does to them is lost and each call stands
  // alone. The steps before s are not run first, which lets a test look at one frame in the middle
  // of an effect.
  RecordingSurface dc(width, height);
  CycleStage stage = CycleStage::Erasing;
  eraseStep(dc, int(effect), width, height, stage, s);
  return dc.calls();
}

// The arguments keep the order in which the calls were made, so front() and back() of the result
// are the first and the last primitive drawn.
std::vector<std::vector<int>> argsOf(const std::vector<RecordedCall>& calls, Op op) {
  std::vector<std::vector<int>> result;
  for (const RecordedCall& call : calls)
    if (call.op == op) result.push_back(call.args);
  return result;
}

TEST(EraseTransitions, TwistOnA640By480ScreenAtTheFirstFrame) {
  RecordingSurface dc(640, 480);
  eraseTwist(dc, 640, 480, 0);

  // Every box is as large as the screen, and the box centres go round the screen's inscribed
  // ellipse in steps of 45 degrees. For the first arc the offsets are the whole parts of 320 *
  // 0.7071 and 240 * 0.7071, 226 and 169, so the centre is (546, 71) and the box starts at (546 -
  // 320, 71 - 240) = (226, -169). All eight arcs end at the screen's centre.
  const std::vector<std::vector<int>> expected = {
      {226, -169, 866, 311, 546, -169, 320, 240}, {0, -240, 640, 240, 320, -240, 320, 240},
      {-226, -169, 414, 311, -226, 71, 320, 240}, {-320, 0, 320, 480, -320, 240, 320, 240},
      {-226, 169, 414, 649, -226, 409, 320, 240}, {0, 240, 640, 720, 0, 480, 320, 240},
      {226, 169, 866, 649, 546, 649, 320, 240},   {320, 0, 960, 480, 640, 480, 320, 240},
  };
  EXPECT_EQ(argsOf(dc.calls(), Op::Arc), expected);
  for (const RecordedCall& arc : dc.callsOf(Op::Arc)) EXPECT_EQ(arc.pen, (Pen{16, kBlack}));
  // The wide pen must not stay selected after the frame; the surface has to be back at its default
  // pen.
  EXPECT_EQ(dc.currentPen(), Pen{});
  EXPECT_TRUE(dc.callsOf(Op::InvalidateAll).empty());
}

TEST(EraseTransitions, CircleOnA640By480Screen) {
  for (int s : {0, 16}) {
    const std::vector<RecordedCall> calls = frame(EraseEffect::Circle, 640, 480, s);
    const std::vector<RecordedCall> arcs = [&] {
      std::vector<RecordedCall> a;
      for (const RecordedCall& c : calls)
        if (c.op == Op::Arc) a.push_back(c);
      return a;
    }();
    ASSERT_EQ(arcs.size(), 1u);
    // From step 0 to step 16 the radius shrinks by 408 - 24 = 384, which is 24 a step. The pen is
    // 25 wide, one more than that, so neighbouring rings overlap and leave no unpainted line
    // between them.
    const int r = s == 0 ? 408 : 24;
    // Start and end point are the same, (0, 0), which for an arc means the whole ellipse.
    EXPECT_EQ(arcs[0].args, (std::vector<int>{320 - r, 240 - r, 320 + r, 240 + r, 0, 0, 0, 0}));
    EXPECT_EQ(arcs[0].pen, (Pen{25, kBlack}));
    EXPECT_EQ(calls.back().op, Op::SelectPen);
    EXPECT_EQ(calls.back().args, (std::vector<int>{1, int(kBlack)}));
  }
}

// One kind of call within one frame: how many there are, and the arguments of the first and the
// last. A fill lists x, y, width, height and colour; a copy lists the target rectangle, the source
// corner and the raster operation.
struct PrimitiveCase {
  const char* name;
  EraseEffect effect;
  int s;
  Op op;
  std::size_t count;
  std::vector<int> first, last;
};

TEST(EraseTransitions, PrimitivesOfOneFrameOnA1024By768Screen) {
  // Stripes lie 10 pixels apart and start at the step: 3 + 102 * 10 = 1023 makes 103 of them. The
  // horizontal ones run to 9 + 76 * 10 = 769, just below the screen, which does no harm. Diagonals
  // lean left by the screen height, so the one from x = 2 ends at 2 - 768 = -766, and starts go on
  // to 2042 to reach the lower right. A scroll moves by a tenth in whole pixels, 768 / 10 = 76 or
  // 1024 / 10 = 102, and blackens the strip it uncovers.
  const PrimitiveCase cases[] = {
      {"vertical stripes",
       EraseEffect::VerticalStripes,
       3,
       Op::FillSolidRect,
       103,
       {3, 0, 1, 768, 0},
       {1023, 0, 1, 768, 0}},
      {"horizontal stripes",
       EraseEffect::HorizontalStripes,
       9,
       Op::FillSolidRect,
       77,
       {0, 9, 1024, 1, 0},
       {0, 769, 1024, 1, 0}},
      {"diagonal starts", EraseEffect::DiagonalStripes, 2, Op::MoveTo, 205, {2, 0}, {2042, 0}},
      {"diagonal ends", EraseEffect::DiagonalStripes, 2, Op::LineTo, 205, {-766, 768}, {1274, 768}},
      {"vertical scroll copy",
       EraseEffect::VerticalScroll,
       5,
       Op::BitBlt,
       1,
       {0, 76, 1024, 768, 0, 0, 0},
       {0, 76, 1024, 768, 0, 0, 0}},
      {"vertical scroll strip",
       EraseEffect::VerticalScroll,
       5,
       Op::FillSolidRect,
       1,
       {0, 0, 1024, 76, 0},
       {0, 0, 1024, 76, 0}},
      {"horizontal scroll copy",
       EraseEffect::HorizontalScroll,
       0,
       Op::BitBlt,
       1,
       {102, 0, 1024, 768, 0, 0, 0},
       {102, 0, 1024, 768, 0, 0, 0}},
      {"horizontal scroll strip",
       EraseEffect::HorizontalScroll,
       0,
       Op::FillSolidRect,
       1,
       {0, 0, 102, 768, 0},
       {0, 0, 102, 768, 0}},
      {"fade copy",
       EraseEffect::Fade,
       4,
       Op::BitBlt,
       1,
       {0, 0, 1024, 768, 0, 0, 1},
       {0, 0, 1024, 768, 0, 0, 1}},
  };
  for (const PrimitiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::vector<int>> args = argsOf(frame(c.effect, 1024, 768, c.s), c.op);
    // The count is asserted before front() and back() are used, since those need a list that is
    // not empty.
    ASSERT_EQ(args.size(), c.count);
    EXPECT_EQ(args.front(), c.first);
    EXPECT_EQ(args.back(), c.last);
  }
}

TEST(EraseTransitions, FadeMasksWithGreysFromPowersOfTwo) {
  // Each grey is 255 - 2^k, a mask with the single bit k missing: k = 3 gives 255 - 8 = 247. Only
  // even steps draw, so mask k belongs to step 2k and the odd step after it makes no call at all.
  const int greys[] = {254, 253, 251, 247, 239, 223, 191, 127};
  for (int k = 0; k < 8; ++k) {
    const std::vector<RecordedCall> calls = frame(EraseEffect::Fade, 64, 48, 2 * k);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].op, Op::BitBlt);
    EXPECT_EQ(calls[1].brush, (Brush{rgb(greys[k], greys[k], greys[k])}));
    EXPECT_EQ(calls[2].args, (std::vector<int>{int(kWhite)}));  // the brush restored
    EXPECT_TRUE(frame(EraseEffect::Fade, 64, 48, 2 * k + 1).empty());
  }
}

TEST(EraseTransitions, EachStageLastsItsNumberOfTicks) {
  // Indexed by the effect's number, so the order must follow the values of EraseEffect.
  const int ticks[] = {12, 12, 12, 18, 16, 12, 12, 18};
  for (int effect = 0; effect < 8; ++effect) {
    SCOPED_TRACE(effect);
    CycleStage stage = CycleStage::Erasing;
    int step = 0;
    int count = 0;
    int repaints = 0;
    // The limit of 100 keeps a stage that fails to end from hanging the test; the count then
    // misses its expected value.
    while (stage == CycleStage::Erasing && count < 100) {
      RecordingSurface dc(320, 200);
      EXPECT_EQ(step, count);
      eraseStep(dc, effect, 320, 200, stage, step);
      ++count;
      for (const RecordedCall& call : dc.callsOf(Op::InvalidateAll)) {
        // The argument 1 asks for the background to be erased as well, and the stage must already
        // have moved on when the repaint is requested.
        EXPECT_EQ(call.args, std::vector<int>{1});
        EXPECT_EQ(stage, CycleStage::Writing) << "repaint before the last frame";
        ++repaints;
      }
    }
    EXPECT_EQ(count, ticks[effect]);
    // The step goes back to 0 with the change of stage, so the next stage starts from its own
    // beginning.
    EXPECT_EQ(step, 0);
    EXPECT_EQ(repaints, effect == int(EraseEffect::Circle) ? 1 : 0);
  }
}

TEST(EraseTransitions, AnEffectOutsideTheEightDrawsNothingAndNeverEnds) {
  for (int effect : {-1, 8, 9, 1000, INT_MIN, INT_MAX}) {
    RecordingSurface dc(320, 200);
    CycleStage stage = CycleStage::Erasing;
    int step = 0;
    // The step does not advance either, so even the end of the stage is never reached.
    for (int tick = 0; tick < 50; ++tick) eraseStep(dc, effect, 320, 200, stage, step);
    EXPECT_TRUE(dc.calls().empty()) << effect;
    EXPECT_EQ(stage, CycleStage::Erasing) << effect;
    EXPECT_EQ(step, 0) << effect;
  }
}

// A picture with no black pixel.
QImage noise(int w, int h) {
  // The seed is fixed, so every run gets the same picture. Red is drawn from 1 to 255, which alone
  // keeps a pixel from being black.
  std::mt19937 random(7);
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(int(random() % 255 + 1), int(random() % 256), int(random() % 256)));
  return image;
}

bool allBlack(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != 0xFF000000) return false;
  return true;
}

// One tick on a fresh surface; a repaint with erase blackens the image, as the window's
// background handler does before the next tick.
void tick(QImage& image, EraseEffect effect, CycleStage& stage, int& step) {
  ImageSurface dc(image, 96);
  eraseStep(dc, int(effect), image.width(), image.height(), stage, step);
  // Both conditions matter: a repaint without erase would leave the old pixels standing.
  if (dc.invalidated() && dc.eraseRequested()) image.fill(0xFF000000);
}

struct WipeCase {
  EraseEffect effect;
  int width, height, ticks;
};

TEST(EraseTransitions, WipesLeaveABlackScreen) {
  // The sizes are not multiples of 10, so rounding shows. A tenth of 57 is 5 in whole pixels: ten
  // scroll frames would move only 50, while twelve move 60 and clear the width.
  const WipeCase cases[] = {
      {EraseEffect::VerticalStripes, 57, 53, 12},
      {EraseEffect::HorizontalStripes, 57, 53, 12},
      {EraseEffect::DiagonalStripes, 57, 53, 12},
      {EraseEffect::Circle, 200, 60, 18},
      {EraseEffect::Fade, 57, 53, 16},
      {EraseEffect::VerticalScroll, 57, 53, 12},
      {EraseEffect::HorizontalScroll, 57, 53, 12},
  };
  for (const WipeCase& c : cases) {
    SCOPED_TRACE(int(c.effect));
    QImage image = noise(c.width, c.height);
    CycleStage stage = CycleStage::Erasing;
    int step = 0;
    int ticks = 0;
    while (stage == CycleStage::Erasing && ticks < 100) {
      tick(image, c.effect, stage, step);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_TRUE(allBlack(image));
  }
}

TEST(EraseTransitions, CircleLeavesTheCornersOfAWideScreenToTheRepaint) {
  QImage image = noise(200, 60);
  const QImage before = image;
  CycleStage stage = CycleStage::Erasing;
  int step = 0;
  // Steps 0 to 16 draw the rings; the eighteenth tick, below, is the one that asks for the
  // repaint.
  for (int s = 0; s < 17; ++s) tick(image, EraseEffect::Circle, stage, step);
  EXPECT_EQ(image.pixel(0, 0), before.pixel(0, 0));
  EXPECT_EQ(image.pixel(199, 59), before.pixel(199, 59));
  EXPECT_EQ(image.pixel(100, 30), 0xFF000000u);
  tick(image, EraseEffect::Circle, stage, step);
  EXPECT_TRUE(allBlack(image));
}

TEST(EraseTransitions, FadeClearsOneBitOfEveryComponentPerEvenFrame) {
  QImage image = noise(16, 8);
  const QImage before = image;
  CycleStage stage = CycleStage::Erasing;
  int step = 0;
  for (int s = 0; s < 16; ++s) {
    const QImage previous = image;
    tick(image, EraseEffect::Fade, stage, step);
    if (s % 2 == 1) {
      EXPECT_EQ(image, previous) << s;
      continue;
    }
    // Masks add up over the frames. At s = 6 the shift gives 2 << 3 = 16, less one is 15, and kept
    // is 0xF0; at s = 14 it is 0 and the picture is black.
    const int kept = 0xFF & ~((2 << (s / 2)) - 1);  // bits 0 to s/2 cleared
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const QRgb p = before.pixel(x, y);
        ASSERT_EQ(image.pixel(x, y), qRgb(qRed(p) & kept, qGreen(p) & kept, qBlue(p) & kept))
            << s << " at " << x << "," << y;
      }
  }
  EXPECT_EQ(stage, CycleStage::Writing);
}

}  // namespace
}  // namespace tolvani
