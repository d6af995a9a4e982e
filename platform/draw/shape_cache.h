// Strings shaped and measured in the fonts they are drawn in.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/draw/glyph_masks.h"
#include "platform/drawing_surface.h"

namespace tolvani {

// Strings shaped and measured in the fonts they are drawn in, worked out on their first use:
// shaping costs far more than drawing the few glyphs of one character; and the masks of the
// last batch of glyphs drawn. The owner of a picture keeps one from tick to tick.
class ShapeCache {
 public:
  // A glyph run's parts, taken out once: a writing tick gathers every character's glyphs,
  // and asking a QGlyphRun for them makes new copies each time.
  struct RunParts {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };
  struct Text {
    QList<QGlyphRun> runs;        // glyph positions relative to the start of the baseline
    std::vector<RunParts> parts;  // of each of runs
    int advance = 0;
    QRect ink;  // the box of the pixels the runs paint, relative to the start of the baseline
  };
  struct Font {
    LogFont key;
    QFont font;
    int ascent = 0;
    int height = 0;
    std::map<std::string, Text, std::less<>> texts;
    // The texts of one character (one or two bytes), which a writing tick looks up for every
    // character it draws, by their bytes as a number.
    std::unordered_map<std::uint32_t, const Text*> characters;
    // The texts of the last pass's lookups, in order, and where the next is expected: every
    // pass of a saying looks up the same texts in the same order, and the walk along this list
    // costs far less than the tables' scattered nodes, cold after the sleep between ticks. A
    // miss puts the text in place and drops the rest.
    struct Looked {
      std::uint32_t number;      // a character's, or 0 for a longer text
      const std::string* bytes;  // a longer text's, as the table holds them
      const Text* text;
    };
    std::vector<Looked> sequence;
    std::size_t next = 0;

    const Text& text(std::string_view bytes);
    // A picture to measure new texts on, kept with its painter.
    struct Scratch;
    std::shared_ptr<Scratch> scratch;
    // The lookups of a new pass start at the front of the sequence.
    void startPass() { next = 0; }

   private:
    const Text* inSequence(std::uint32_t number, std::string_view bytes);
    void remember(std::uint32_t number, const std::string* bytes, const Text* text);
  };

  Font& font(const LogFont& logFont);
  GlyphMasks& masks() { return masks_; }
  // Runs of glyphs drawn on an earlier tick, emptied, whose lists keep their room: every
  // writing tick gathers about as many glyphs as the one before.
  std::vector<TextRun>& spareRuns() { return spareRuns_; }

 private:
  std::vector<std::unique_ptr<Font>> fonts_;
  GlyphMasks masks_;
  std::vector<TextRun> spareRuns_;
};

}  // namespace tolvani
