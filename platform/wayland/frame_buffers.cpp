#include "platform/wayland/frame_buffers.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/screen_copy.h"

namespace tolvani {
namespace {

// Lists of boxes grow over the ticks a display keeps us waiting; past this many, fewer and
// larger boxes cost less than the requests and the copies. Boxes may overlap: a pixel copied
// or damaged twice is only done twice.
constexpr std::size_t kMaxBoxes = 256;

// A box more costs a compositor more than a few pixels more: a request to read and dispatch, a
// rectangle more in each region it keeps (sway with pixman spends more on hundreds of small
// boxes a commit than on painting their pixels). So boxes join where that adds no more pixels
// than this; a line of text, changed in dozens of tiles, goes as one box.
constexpr std::int64_t kJoinSlack = 4096;
// And never more than this many boxes a commit.
constexpr std::size_t kMaxDamageBoxes = 16;

std::int64_t area(const QRect& r) { return std::int64_t(r.width()) * r.height(); }
// The pixels that joining adds (less than nothing where the boxes overlap).
std::int64_t growth(const QRect& a, const QRect& b) { return area(a | b) - area(a) - area(b); }

void add(std::vector<QRect>& boxes, const QRect& box) {
  boxes.push_back(box);
  if (boxes.size() > kMaxBoxes) boxes = joinedBoxes(boxes);
}

}  // namespace

std::vector<QRect> joinedBoxes(const std::vector<QRect>& boxes) {
  std::vector<QRect> joined = joinNearBoxes(boxes, kJoinSlack, boxes.size());
  // Still too many: the neighbours in the list (boxes come top down) that add least.
  while (joined.size() > kMaxDamageBoxes) {
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < joined.size(); ++i) {
      if (growth(joined[i], joined[i + 1]) < growth(joined[best], joined[best + 1])) best = i;
    }
    joined[best] |= joined[best + 1];
    joined.erase(joined.begin() + std::ptrdiff_t(best) + 1);
  }
  return joined;
}

bool FrameBuffers::reset(QSize size) {
  clear();
  size_ = size;
  if (size.isEmpty()) return false;
  for (int i = 0; i < 2; ++i) {
    auto b = make_(size);
    if (!b) {
      clear();
      return false;
    }
    // A new buffer lacks all of the picture.
    b->missing.assign(1, QRect(QPoint(0, 0), size));
    buffers_.push_back(std::move(b));
  }
  drawing_ = buffers_.front().get();
  drawing_->missing.clear();  // whatever it holds is the picture
  return true;
}

void FrameBuffers::clear() {
  drawing_ = nullptr;
  shown_ = nullptr;
  buffers_.clear();
  damage_.clear();
}

QImage FrameBuffers::imageOf(const Buffer& b) const {
  return QImage(b.pixels, size_.width(), size_.height(), size_.width() * 4, QImage::Format_RGB32);
}

QImage FrameBuffers::drawing() {
  if (buffers_.empty()) return {};
  ensureDrawing();
  return imageOf(*drawing_);
}

void FrameBuffers::ensureDrawing() {
  if (drawing_ || buffers_.empty()) return;
  Buffer* pick = nullptr;
  const auto pickFree = [&] {
    for (const auto& b : buffers_) {
      if (b.get() != shown_ && !b->busy) pick = b.get();
    }
  };
  pickFree();
  if (!pick && awaitDisplay) {
    awaitDisplay();
    pickFree();
  }
  if (!pick) {
    // The display still holds the buffer before: one more, for as long as it does.
    if (auto b = make_(size_)) {
      b->missing.assign(1, QRect(QPoint(0, 0), size_));
      pick = b.get();
      buffers_.push_back(std::move(b));
    }
  }
  if (!pick) {
    // No memory for another: the one before, which the screen no longer shows.
    for (const auto& b : buffers_) {
      if (b.get() != shown_) pick = b.get();
    }
  }
  // Right after a commit the buffer shown holds all of the picture.
  const std::size_t stride = std::size_t(size_.width()) * 4;
  for (const QRect& r : pick->missing) {
    const std::size_t bytes = std::size_t(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const std::size_t at = std::size_t(y) * stride + std::size_t(r.left()) * 4;
      std::memcpy(pick->pixels + at, shown_->pixels + at, bytes);
    }
  }
  pick->missing.clear();
  drawing_ = pick;
}

std::vector<QRect> FrameBuffers::changesOnScreen(const ChangedArea& changed) {
  if (buffers_.empty() || changed.isEmpty()) return {};
  ensureDrawing();
  if (!shown_) return {QRect(QPoint(0, 0), size_)};
  return ScreenCopy::differences(imageOf(*drawing_), imageOf(*shown_), changed);
}

void FrameBuffers::put(const std::vector<QRect>& rects) {
  if (buffers_.empty()) return;
  ensureDrawing();
  const QRect all(QPoint(0, 0), size_);
  for (const QRect& r : rects) {
    const QRect inside = r & all;
    if (inside.isEmpty()) continue;
    add(damage_, inside);
    for (const auto& b : buffers_) {
      if (b.get() != drawing_) add(b->missing, inside);
    }
  }
}

FrameBuffers::Buffer& FrameBuffers::commit() {
  ensureDrawing();
  Buffer& b = *drawing_;
  b.busy = true;
  shown_ = drawing_;
  drawing_ = nullptr;
  damage_.clear();
  dropSpare();
  return b;
}

void FrameBuffers::released(const Buffer& buffer) {
  for (const auto& b : buffers_) {
    if (b.get() == &buffer) b->busy = false;
  }
  dropSpare();
}

void FrameBuffers::dropSpare() {
  for (auto it = buffers_.begin(); it != buffers_.end() && buffers_.size() > 2;) {
    const Buffer* b = it->get();
    if (!b->busy && b != shown_ && b != drawing_) {
      it = buffers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tolvani
