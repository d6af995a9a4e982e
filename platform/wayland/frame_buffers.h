// The buffers that a display reads a window's picture from, kept so that no other frame is
// needed: the show draws into one the display does not hold, and the one handed over last is
// the copy of the screen that a tick's drawing is compared with. After a commit the next
// drawing goes into another buffer, once the boxes it lacks are copied over from the one
// shown. Two buffers, and a third only while the display still holds the one before when the
// next drawing comes. The display itself (Wayland's wl_shm) is the maker's and the owner's.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/band_spans.h"

namespace tolvani {

// The boxes joined into fewer, for a compositor: every pixel of them is in one of the result's,
// and pixels around them too where that costs the compositor less than a box more.
std::vector<QRect> joinedBoxes(const std::vector<QRect>& boxes);

class FrameBuffers {
 public:
  struct Buffer {
    virtual ~Buffer() = default;
    uchar* pixels = nullptr;     // a Format_RGB32 frame of the size, rows end to end
    bool busy = false;           // the display holds it
    std::vector<QRect> missing;  // where it differs from the picture
  };
  // Makes a buffer of the size, or null when it cannot.
  using Maker = std::function<std::unique_ptr<Buffer>(QSize size)>;

  explicit FrameBuffers(Maker make) : make_(std::move(make)) {}

  // Hears from the display what it let go of (released), when no buffer is free for the
  // next drawing: a display that has not yet taken the last commit lets go of the buffer
  // before once it has. Nothing by default.
  std::function<void()> awaitDisplay;

  // Two buffers of the size, the picture in the first, its pixels undefined; false (and no
  // buffers) when they cannot be had.
  bool reset(QSize size);
  void clear();
  bool empty() const { return buffers_.empty(); }
  QSize size() const { return size_; }

  // The picture to draw into, all of it there.
  QImage drawing();
  // The rectangles, within the changed area, that hold every pixel where the picture
  // differs from what the display was handed last (all of it before the first commit).
  std::vector<QRect> changesOnScreen(const ChangedArea& changed);
  // The rectangles of the picture are to go to the display.
  void put(const std::vector<QRect>& rects);
  // Where the screen may differ from the picture, since the last commit.
  const std::vector<QRect>& damage() const { return damage_; }
  // The same in fewer boxes, to hand to the display (joinedBoxes).
  std::vector<QRect> displayDamage() const { return joinedBoxes(damage_); }

  // The buffer that holds the picture, to be handed to the display with displayDamage(); from now
  // on the display holds it and the screen shows it, and the damage is gone.
  Buffer& commit();
  // The display let go of the buffer.
  void released(const Buffer& buffer);

  const std::vector<std::unique_ptr<Buffer>>& buffers() const { return buffers_; }

 private:
  QImage imageOf(const Buffer& b) const;
  void ensureDrawing();
  void dropSpare();

  Maker make_;
  QSize size_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  Buffer* drawing_ = nullptr;  // holds the picture; none right after a commit
  Buffer* shown_ = nullptr;    // handed to the display last
  std::vector<QRect> damage_;
};

}  // namespace tolvani
