// The display's buffers as the only frames: whatever the display hands back when, every
// buffer it is given holds the picture, and its damage brings the screen up to it.
#include "platform/wayland/frame_buffers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <random>
#include <vector>

namespace tolvani {
namespace {

constexpr QSize kSize(61, 37);  // not a whole number of tiles

struct HeapBuffer : FrameBuffers::Buffer {
  explicit HeapBuffer(QSize size, int& counter)
      : memory(std::size_t(size.width() * size.height())), live(counter) {
    // Not black: a buffer's first pixels are whatever the display's memory held.
    std::fill(memory.begin(), memory.end(), 0xFF123456u);
    pixels = reinterpret_cast<uchar*>(memory.data());
    ++live;
  }
  ~HeapBuffer() override { --live; }
  std::vector<std::uint32_t> memory;
  int& live;
};

// A display: it shows what it was handed within the damage, and lets go of buffers when told.
struct Display {
  Display() : buffers([this](QSize size) { return std::make_unique<HeapBuffer>(size, live); }) {}

  void commit() {
    const std::vector<QRect> damage = buffers.displayDamage();
    FrameBuffers::Buffer& b = buffers.commit();
    const QImage handed(b.pixels, kSize.width(), kSize.height(), kSize.width() * 4,
                        QImage::Format_RGB32);
    ASSERT_EQ(handed, picture) << "a buffer handed over lacks some of the picture";
    for (const QRect& r : damage) {
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) screen.setPixel(x, y, handed.pixel(x, y));
      }
    }
    ASSERT_EQ(screen, picture) << "the damage misses changed pixels";
    held.push_back(&b);
  }
  void releaseAllBut(std::size_t kept) {
    while (held.size() > kept) {
      buffers.released(*held.front());
      held.erase(held.begin());
    }
  }

  // Out of order: not every display lets go of the oldest first.
  void releaseOne(std::size_t i) {
    buffers.released(*held[i]);
    held.erase(held.begin() + std::ptrdiff_t(i));
  }

  int live = 0;
  FrameBuffers buffers;
  std::vector<FrameBuffers::Buffer*> held;
  QImage picture{kSize, QImage::Format_RGB32};  // what the show drew, kept apart
  QImage screen{kSize, QImage::Format_RGB32};
};

// Draws a rectangle of one colour into the buffers' picture and into the reference.
void draw(Display& d, const QRect& r, QRgb colour, ChangedArea& changed) {
  QImage picture = d.buffers.drawing();
  for (const auto& b : d.buffers.buffers()) {
    if (b->pixels == picture.constBits()) {
      ASSERT_FALSE(b->busy) << "drawing into a buffer the display holds";
    }
  }
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      picture.setPixel(x, y, colour);
      d.picture.setPixel(x, y, colour);
    }
  }
  changed.add(r);
}

TEST(FrameBuffersTest, EveryBufferHandedOverHoldsThePictureWhateverTheDisplayDoes) {
  // The display releases at once, late, or keeps the buffer before for a while; some ticks
  // wait for a frame callback and go with the next.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Display d;
    ASSERT_TRUE(d.buffers.reset(kSize));
    d.picture.fill(0xFF000000);
    QImage first = d.buffers.drawing();
    first.fill(0xFF000000);
    d.buffers.put({QRect(QPoint(0, 0), kSize)});  // the first exposure
    d.commit();
    const QRgb colours[] = {0xFF000000, 0xFFFFFFFF, 0xFF00FF00, 0xFFFF0000};
    for (int tick = 0; tick < 300; ++tick) {
      ChangedArea changed(kSize);
      for (int n = int(random() % 4); n > 0; --n) {
        const int x = int(random() % 61);
        const int y = int(random() % 37);
        const QRect r = QRect(x, y, 1 + int(random() % 20), 1 + int(random() % 12)) &
                        QRect(QPoint(0, 0), kSize);
        draw(d, r, colours[random() % 4], changed);
      }
      if (random() % 40 == 0) {
        d.buffers.put({QRect(QPoint(0, 0), kSize)});  // exposed again
      } else {
        d.buffers.put(d.buffers.changesOnScreen(changed));
      }
      const auto what = random() % 10;
      if (what < 7 && !d.buffers.damage().empty()) d.commit();  // else the frame is not done
      if (what < 5) d.releaseAllBut(1);
      if (what == 9) d.releaseAllBut(0);
      if (what == 8 && !d.held.empty()) d.releaseOne(random() % d.held.size());
      // Two, and more only for the buffers the display still holds.
      ASSERT_LE(d.buffers.buffers().size(), d.held.size() + 2);
    }
  }
}

TEST(FrameBuffersTest, AThirdBufferOnlyWhileTheDisplayHoldsTheOneBefore) {
  Display d;
  ASSERT_TRUE(d.buffers.reset(kSize));
  d.picture.fill(0xFF000000);
  d.buffers.drawing().fill(0xFF000000);
  d.buffers.put({QRect(QPoint(0, 0), kSize)});
  d.commit();
  ChangedArea changed(kSize);
  draw(d, QRect(3, 3, 5, 5), 0xFFFFFFFF, changed);
  d.buffers.put(d.buffers.changesOnScreen(changed));
  d.commit();
  EXPECT_EQ(d.live, 2);
  // Both held: the next drawing needs a third.
  changed = ChangedArea(kSize);
  draw(d, QRect(20, 10, 4, 4), 0xFF00FF00, changed);
  EXPECT_EQ(d.live, 3);
  d.buffers.put(d.buffers.changesOnScreen(changed));
  d.commit();
  // Once the display lets go, two remain.
  d.releaseAllBut(1);
  EXPECT_EQ(d.live, 2);
  EXPECT_EQ(d.buffers.buffers().size(), 2u);
}

TEST(FrameBuffersTest, ADisplayThatLetsGoOnceAskedNeedsNoThirdBuffer) {
  Display d;
  d.buffers.awaitDisplay = [&d] { d.releaseAllBut(1); };
  ASSERT_TRUE(d.buffers.reset(kSize));
  d.picture.fill(0xFF000000);
  d.buffers.drawing().fill(0xFF000000);
  for (int tick = 0; tick < 4; ++tick) {
    ChangedArea changed(kSize);
    draw(d, QRect(tick * 10, 5, 6, 6), 0xFFFFFFFF, changed);
    d.buffers.put(d.buffers.changesOnScreen(changed));
    d.commit();
  }
  EXPECT_EQ(d.live, 2);
}

TEST(FrameBuffersTest, NothingChangedPutsNothing) {
  Display d;
  ASSERT_TRUE(d.buffers.reset(kSize));
  d.picture.fill(0xFF000000);
  d.buffers.drawing().fill(0xFF000000);
  // Before anything was handed over, the screen lacks everything.
  ChangedArea changed(kSize);
  changed.add(QRect(0, 0, 1, 1));
  EXPECT_EQ(d.buffers.changesOnScreen(changed), std::vector<QRect>{QRect(QPoint(0, 0), kSize)});
  d.buffers.put({QRect(QPoint(0, 0), kSize)});
  d.commit();
  d.releaseAllBut(1);
  // Drawn again the same: nothing differs from the screen.
  changed = ChangedArea(kSize);
  draw(d, QRect(0, 0, 10, 10), 0xFF000000, changed);
  EXPECT_TRUE(d.buffers.changesOnScreen(changed).empty());
}

// Every pixel of the boxes is in the joined ones.
void expectCovered(const std::vector<QRect>& boxes, const std::vector<QRect>& joined) {
  for (const QRect& b : boxes) {
    QRegion left(b);
    for (const QRect& j : joined) left -= j;
    EXPECT_TRUE(left.isEmpty()) << "lost from the damage: " << b.x() << "," << b.y() << " "
                                << b.width() << "x" << b.height();
  }
}

TEST(FrameBuffersTest, DamageJoinsNearBoxesAndKeepsFarOnesApart) {
  // A line of text as the compare finds it: boxes of 8-pixel bands with gaps between letters.
  std::vector<QRect> line;
  for (int band = 0; band < 4; ++band) {
    for (int x = 100; x < 1100; x += 40) line.emplace_back(x, 200 + band * 8, 28, 8);
  }
  const std::vector<QRect> joined = joinedBoxes(line);
  expectCovered(line, joined);
  EXPECT_EQ(joined, std::vector<QRect>{QRect(100, 200, 988, 32)});

  // Two lines far apart, and a dot in a far corner: three boxes, none of the space between.
  std::vector<QRect> apart = {QRect(100, 100, 500, 30), QRect(100, 700, 500, 30),
                              QRect(1800, 1000, 2, 2)};
  EXPECT_EQ(joinedBoxes(apart), apart);

  // Scattered dots, more than a compositor should be given: few boxes, all dots inside.
  std::mt19937 random(7);
  std::vector<QRect> dots;
  for (int i = 0; i < 300; ++i) dots.emplace_back(int(random() % 1900), int(random() % 1060), 3, 3);
  const std::vector<QRect> few = joinedBoxes(dots);
  expectCovered(dots, few);
  EXPECT_LE(few.size(), 16u);

  EXPECT_TRUE(joinedBoxes({}).empty());
  EXPECT_TRUE(joinedBoxes({QRect()}).empty());
}

TEST(FrameBuffersTest, NoBuffersWhenTheDisplayHasNoMemory) {
  FrameBuffers buffers([](QSize) { return std::unique_ptr<FrameBuffers::Buffer>(); });
  EXPECT_FALSE(buffers.reset(kSize));
  EXPECT_TRUE(buffers.empty());
  EXPECT_TRUE(buffers.drawing().isNull());
}

}  // namespace
}  // namespace tolvani
