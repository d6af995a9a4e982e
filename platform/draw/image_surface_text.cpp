// The surface's text: shaped strings drawn through Qt, gathered into glyph runs in a batch.
#include <QGlyphRun>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "platform/draw/rect_clip.h"
#include "platform/image_surface.h"

namespace tolvani {

void ImageSurface::textOut(int x, int y, std::string_view bytes) {
  // Text this far off the image cannot reach it, and its cell would not fit in an int.
  constexpr std::int64_t kFar = std::int64_t(1) << 28;
  if (bytes.empty() || std::abs(std::int64_t(x)) > kFar || std::abs(std::int64_t(y)) > kFar) return;
  if (!shapes_) {
    ownShapes_ = std::make_unique<ShapeCache>();
    shapes_ = ownShapes_.get();
  }
  // A writing tick draws every character in one font: it is looked up once, and its
  // characters come in the order of the pass before.
  if (shapedFor_ != font_) {
    shaped_ = &shapes_->font(*font_);
    shaped_->startPass();
    shapedFor_ = font_;
  }
  ShapeCache::Font& shapes = *shaped_;
  const ShapeCache::Text& text = shapes.text(bytes);
  const QRect cell(x, y, text.advance, shapes.height);
  const bool gather = gathering_ && bkMode_ == BackgroundMode::Transparent;
  drawPendingColumns();
  if (!gather) drawPendingText();
  if (bkMode_ == BackgroundMode::Opaque) {
    // The background colour is never changed from the default white.
    fill(clipped(cell.x(), cell.y(), cell.width(), cell.height(), width(), height()), kWhite);
  }
  const QPoint baseline(x, y + shapes.ascent);
  const QRect ink = text.ink.translated(baseline);
  const QRect box = cell.united(ink);
  // Gathered text blended from masks reports the pixels it writes itself.
  if (gather) {
    pendingDirty_.push_back(box);
  } else {
    markDirty(box);
  }
  // Smoothing may reach past the box, in any colour: the ink map takes a margin round it.
  if (ink_) ink_->add(box.adjusted(-2, -2, 2, 2).intersected(image_.rect()));
  if (gather) {
    gatherText(text, baseline, ink);
    return;
  }
  QPainter& p = painter();
  if (painterColour_ != textColour_) {
    p.setPen(toQColor(textColour_));
    painterColour_ = textColour_;
  }
  for (const QGlyphRun& run : text.runs) p.drawGlyphRun(baseline, run);
}

void ImageSurface::gatherText(const ShapeCache::Text& text, QPoint baseline, const QRect& ink) {
  // Smoothing may reach a pixel past the ink box.
  const QRect box = ink.adjusted(-1, -1, 1, 1);
  for (const ShapeCache::RunParts& run : text.parts) {
    const QRawFont& font = run.font;
    // The last run of this colour and font can take the glyphs if nothing drawn after it
    // could overlap them: then drawing them earlier changes no pixel.
    TextRun* join = nullptr;
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      if (it->colour == textColour_ && it->font == font) {
        join = &*it;
        break;
      }
      // The nearest boxes came last: the scan from the back meets an overlap soonest.
      if (it->ink.intersects(box) &&
          std::any_of(it->boxes.rbegin(), it->boxes.rend(),
                      [&](const QRect& b) { return b.intersects(box); })) {
        break;
      }
    }
    if (!join) {
      std::vector<TextRun>& spare = shapes_->spareRuns();
      if (spare.empty()) {
        pending_.push_back(TextRun{textColour_, font, {}, {}, QRect(), {}, {}});
      } else {
        pending_.push_back(std::move(spare.back()));
        spare.pop_back();
        pending_.back().colour = textColour_;
        pending_.back().font = font;
      }
      join = &pending_.back();
    }
    const QList<quint32>& glyphs = run.glyphs;
    const QList<QPointF>& positions = run.positions;
    // A run takes a saying's glyphs one character at a time: room for twice as many, or the
    // lists would be copied at nearly every character.
    const auto makeRoom = [](auto& list, qsizetype more) {
      if (list.size() + more > list.capacity()) {
        list.reserve(std::max(list.size() + more, 2 * list.capacity()));
      }
    };
    makeRoom(join->glyphs, glyphs.size());
    makeRoom(join->positions, positions.size());
    join->glyphs += glyphs;
    for (const QPointF& p : positions) join->positions.push_back(p + baseline);
    join->ink |= box;
    join->boxes.push_back(box);
    join->ends.push_back(join->glyphs.size());
  }
}

void ImageSurface::drawPendingText() {
  if (pending_.empty()) return;
  // The passes of a saying blend its glyphs from the masks of its first (a surface without the
  // owner's cache keeps none). The blend reports the pieces of rows it writes: the screen's
  // copy is compared only there, or, for large letters, not at all.
  const bool sentAsTheyAre = GlyphMasks::reportPieces(pending_);
  changes_.setPiecesCompared(!sentAsTheyAre);
  // Only pieces sent as they are leave the screen's copy as it is; a blend that falls back
  // to the painter brings it up to date there.
  std::uint32_t* const rows = sentAsTheyAre ? sentRows(Sent::Pieces) : row(0);
  if (!ownShapes_ &&
      shapes_->masks().draw(pending_, rows, image_.bytesPerLine() / 4, image_.size(), &changes_)) {
    keepSpareRuns();
    pendingDirty_.clear();
    return;
  }
  for (const QRect& r : pendingDirty_) markDirty(r);
  pendingDirty_.clear();
  QPainter& p = painter();
  for (const TextRun& pending : pending_) {
    if (painterColour_ != pending.colour) {
      p.setPen(toQColor(pending.colour));
      painterColour_ = pending.colour;
    }
    QGlyphRun run;
    run.setRawFont(pending.font);
    run.setGlyphIndexes(pending.glyphs);
    run.setPositions(pending.positions);
    p.drawGlyphRun(QPointF(0, 0), run);
  }
  keepSpareRuns();
}

void ImageSurface::keepSpareRuns() {
  // A few runs a tick: shadow and face, and the person line's where it overlaps.
  constexpr std::size_t kKept = 8;
  std::vector<TextRun>& spare = shapes_->spareRuns();
  for (TextRun& run : pending_) {
    if (spare.size() >= kKept) break;
    run.glyphs.clear();
    run.positions.clear();
    run.boxes.clear();
    run.ends.clear();
    run.ink = QRect();
    spare.push_back(std::move(run));
  }
  pending_.clear();
}

}  // namespace tolvani
