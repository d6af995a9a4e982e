// The coverage of a batch of glyphs, kept so that the same glyphs drawn again, moved by whole
// pixels and in other colours, are blended from it instead of being rasterised anew. Large
// glyphs are filled as outlines on every draw, outside Qt's glyph cache: from a mask they cost
// what their pixels cost. Small ones Qt blends from its cache one glyph after another: from a
// mask a whole batch blends in one walk down its rows.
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
  // Blends runs of glyphs into the image from their masks, as Qt's painter would draw them one
  // after another. The masks are made from the runs when they are not the glyphs of the last
  // masks moved by one whole-pixel offset with the same pattern of colours (the same colours,
  // or others in the same places). Returns false, having drawn nothing, where masks cannot be
  // made.
  // With changed, every piece of a row that the blend wrote is added to it.
  bool draw(const std::vector<TextRun>& runs, std::uint32_t* bits, std::ptrdiff_t stride,
            QSize size, ChangedArea* changed = nullptr);
  // Lets the masks go; the next runs make new ones.
  void forget() { runs_.clear(); }
  // Whether the runs' blends are worth reporting piece by piece, so that they go to the screen
  // without a compare: large letters, whose every pass changes nearly every pixel of theirs.
  // Small letters change a few pixels of each tile they touch, which a compare finds cheaply,
  // and nothing unchanged goes out.
  static bool reportPieces(const std::vector<TextRun>& runs);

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
  // Coverage within a box, a byte a pixel, blended in the colour of its role.
  struct Cover {
    QRect box;
    std::vector<std::uint8_t> alpha;
    int role = 0;
  };
  // The coverage of one run filled as outlines, as one fill.
  static bool cover(PictureAt& picture, const TextRun& run, const QRect& box, Cover& out);
  // The coverage of one run of glyphs from Qt's cache, in layers that blend one after the
  // other: a glyph that shares a pixel with an earlier one goes on a later layer than it.
  static bool layers(PictureAt& picture, const TextRun& run, const QRect& box, int role,
                     std::vector<Cover>& out);
  void addLayer(int role, const Cover& c);
  // Joins each row's pieces into written_, for the first blend that reports them.
  void joinWritten();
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
  // What the rows write, each row's pieces joined where they meet or touch: the shadow and the
  // face of a letter are reported once, not twice, and so are the same pixels' tiles.
  struct Written {
    int y, x, count;
  };
  std::vector<Written> written_;
  QRect reach_;  // where the masks were made: the runs' boxes near the image, x, y >= 0
  // All zero between builds: the rows where outlines are filled, kept from saying to saying.
  std::vector<std::uint32_t> zeroed_;
};

}  // namespace tolvani
