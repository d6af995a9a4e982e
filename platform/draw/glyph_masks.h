// The coverage of a batch of glyphs, kept so that the same glyphs drawn again, moved by whole
// pixels and in other colours, are blended from it instead of being rasterised anew. Large
// glyphs are filled as outlines on every draw, outside Qt's glyph cache: from a mask they cost
// what their pixels cost.
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <cstdint>
#include <vector>

#include "platform/drawing_surface.h"

namespace tolvani {

class ChangedArea;
class PictureAt;

// Glyphs of one colour and font waiting to be drawn, in absolute positions.
struct TextRun {
  Colour colour;
  QRawFont font;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  QRect ink;                    // the union of the boxes below
  std::vector<QRect> boxes;     // of each text output that joined, with a margin for smoothing
  std::vector<qsizetype> ends;  // where the glyphs of each box end in glyphs
};

class GlyphMasks {
 public:
  // Blends runs of glyphs filled as outlines into the image from their masks, as Qt's painter
  // would fill them one after another. The masks are made from the runs when they are not the
  // glyphs of the last masks moved by one whole-pixel offset with the same pattern of colours
  // (the same colours, or others in the same places). Returns false, having drawn nothing,
  // for smaller glyphs, which Qt blends from its own cache, and where masks cannot be made.
  // With changed, every piece of a row that the blend wrote is added to it.
  bool draw(const std::vector<TextRun>& runs, std::uint32_t* bits, std::ptrdiff_t stride,
            QSize size, ChangedArea* changed = nullptr);
  // Lets the masks go; the next runs make new ones.
  void forget() { runs_.clear(); }

 private:
  // A piece of a row of one run's coverage, blended in the colour of its role (the index of
  // its colour among the runs' colours, in order of appearance).
  struct Row {
    int y, x, count, role;
    std::size_t offset;  // of the coverage in coverage_, or kFull
  };
  static constexpr std::size_t kFull = ~std::size_t(0);

  bool sameGlyphs(const std::vector<TextRun>& runs, QPoint& offset) const;
  bool build(const std::vector<TextRun>& runs, QSize size);
  // The coverage of one run within its box, a byte a pixel.
  struct Cover {
    QRect box;
    std::vector<std::uint8_t> alpha;
  };
  static bool cover(PictureAt& picture, const TextRun& run, const QRect& box, Cover& out);
  void addLayer(int role, const Cover& c);
  bool blendsAsQt(const std::vector<TextRun>& runs, PictureAt& byQt) const;
  void blend(std::uint32_t* bits, std::ptrdiff_t stride, QSize size, QPoint offset,
             const std::vector<std::uint32_t>& rolePixels, ChangedArea* changed = nullptr) const;

  std::vector<TextRun> runs_;  // of the masks, as they were drawn
  std::vector<int> roles_;     // of each run
  bool usable_ = false;
  bool proven_ = false;  // the first masks blended as Qt draws
  bool broken_ = false;  // they did not
  std::vector<Row> rows_;
  std::vector<std::uint8_t> coverage_;
  QRect reach_;  // where the masks were made: the runs' boxes near the image, x, y >= 0
};

}  // namespace tolvani
