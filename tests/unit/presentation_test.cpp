// What the hosted show puts on the screen, tick by tick. The test keeps a screen of its own
// that receives only what is presented, so after every tick it must equal the show's picture;
// and it checks what was presented: a writing tick sends no more than the box of the saying it
// draws, a transition frame no pixel twice, and every rectangle sent holds a pixel that
// changed, so that a tick that changes nothing sends nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "saver/erase_transitions.h"
#include "saver/hosted_show.h"

namespace tolvani {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

std::string describe(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
         std::to_string(r.x()) + "+" + std::to_string(r.y());
}

class PresentationTest : public ::testing::Test {
 public:
  void TearDown() override {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Tolvani_Saver", "ScreenSaver");
    s.clear();
    s.sync();
    QFile::remove(s.fileName());
  }

  static void put(const char* name, int value) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Tolvani_Saver", "ScreenSaver");
    s.setValue(QStringLiteral("Config/") + name, value);
    s.sync();
  }

  // A show that presents into `screen`, started on a black picture.
  void begin() {
    presented.clear();
    screen = QImage();
    const auto present = [this](const QImage& image, const std::vector<QRect>& rects) {
      picture = &image;
      const bool fresh = screen.size() != image.size();
      if (fresh) screen = QImage(image.size(), QImage::Format_RGB32);
      for (const QRect& rect : rects) {
        ASSERT_TRUE(image.rect().contains(rect));
        for (const QRect& before : presented)
          ASSERT_FALSE(before.intersects(rect)) << describe(rect);
        bool changes = fresh;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
          uchar* to = screen.scanLine(y) + rect.left() * 4;
          const uchar* from = image.constScanLine(y) + rect.left() * 4;
          const std::size_t bytes = std::size_t(rect.width()) * 4;
          changes = changes || std::memcmp(to, from, bytes) != 0;
          std::memcpy(to, from, bytes);
        }
        EXPECT_TRUE(changes) << "sent without a change: " << describe(rect);
        presented.push_back(rect);
      }
    };
    show = std::make_unique<HostedShow>(store, builtInSayings(), 96, present);
    show->begin(QSize(kWidth, kHeight));
    ASSERT_EQ(presented, std::vector<QRect>{QRect(0, 0, kWidth, kHeight)});
  }

  // One tick; what it presented is left in `presented`.
  void tick() {
    presented.clear();
    show->tick();
    ASSERT_EQ(screen, *picture) << "a change that was never presented";
  }

  qint64 pixelsPresented() const {
    qint64 n = 0;
    for (const QRect& r : presented) n += qint64(r.width()) * r.height();
    return n;
  }

  SettingsStore store;
  std::unique_ptr<HostedShow> show;
  const QImage* picture = nullptr;
  QImage screen;
  std::vector<QRect> presented;
};

TEST_F(PresentationTest, AWritingTickPresentsOnlyTheBoxOfItsSaying) {
  begin();
  const ShowState& s = show->saverShow().state();
  int drawingTicks = 0;
  while (s.stage == CycleStage::Writing && drawingTicks < 200) {
    // Drawn are the steps 0 to 10 of a chosen saying, or of the saying that starts now.
    const bool draws = s.step <= 10 || s.step >= s.stepsPerSaying;
    const std::string text = s.currentSaying.text;
    tick();
    if (s.stage == CycleStage::Erasing) {
      EXPECT_TRUE(presented.empty()) << "the hand-over draws nothing";
      break;
    }
    if (!draws || s.currentSaying.text.empty()) {
      EXPECT_TRUE(presented.empty()) << "step " << s.step - 1;
      continue;
    }
    ++drawingTicks;
    ASSERT_FALSE(presented.empty());
    EXPECT_LT(pixelsPresented(), qint64(kWidth) * kHeight / 4) << text;
    if (s.lineY < s.baseY) continue;  // folded back to the top: the box spans the screen
    // From the first line, lifted up to 5 pixels, to the person line with its shadow.
    QRect box;
    for (const QRect& r : presented) box |= r;
    EXPECT_GE(box.top(), s.baseY - 6) << text;
    EXPECT_LE(box.bottom(), s.lineY + s.lineHeight + s.shadowOffset + 1) << text;
    if (s.lineChars * s.lineHeight < kWidth - s.startX) {
      // On one line: no wider than the saying's block of cells and the relief's 5 pixels.
      EXPECT_GE(box.left(), s.startX - 5) << text;
      EXPECT_LE(box.right(), s.startX + (s.lineChars + 1) * s.lineHeight) << text;
    }
  }
  EXPECT_EQ(drawingTicks, 7 * 11);
}

TEST_F(PresentationTest, ATransitionFramePresentsOnlyWhatItChanged) {
  put("number", 1);
  for (int effect = 0; effect < 8; ++effect) {
    SCOPED_TRACE(kEraseEffectTexts[std::size_t(effect)]);
    put("emode", effect);
    begin();
    const ShowState& s = show->saverShow().state();
    for (int i = 0; i < 100 && s.stage == CycleStage::Writing; ++i) tick();
    ASSERT_EQ(s.stage, CycleStage::Erasing);

    int frames = 0;
    while (s.stage == CycleStage::Erasing && frames < 100) {
      const int step = s.step;
      tick();
      ++frames;
      EXPECT_LE(pixelsPresented(), qint64(kWidth) * kHeight) << "frame " << step;
      if (effect == int(EraseEffect::Fade) && step % 2 == 1) {
        EXPECT_TRUE(presented.empty()) << "an odd fade frame draws nothing";
      }
    }
    EXPECT_EQ(frames, kEraseFrameCounts[std::size_t(effect)]);
    if (effect == int(EraseEffect::Circle)) {
      // The repaint of the last frame blackens what the rings missed.
      QImage black(kWidth, kHeight, QImage::Format_RGB32);
      black.fill(0xFF000000);
      EXPECT_EQ(screen, black);
    }
  }
}

}  // namespace
}  // namespace tolvani
