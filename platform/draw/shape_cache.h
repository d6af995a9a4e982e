// Strings shaped and measured in the fonts they are drawn in.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRect>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/draw/glyph_masks.h"
#include "platform/drawing_surface.h"

namespace tolvani {

// Strings shaped and measured in the fonts they are drawn in, worked out on their first use:
// shaping costs far more than drawing the few glyphs of one character; and the masks of the
// last batch of glyphs drawn. The owner of a picture keeps one from tick to tick.
class ShapeCache {
 public:
  struct Text {
    QList<QGlyphRun> runs;  // glyph positions relative to the start of the baseline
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

    const Text& text(std::string_view bytes);
  };

  Font& font(const LogFont& logFont);
  GlyphMasks& masks() { return masks_; }

 private:
  std::vector<std::unique_ptr<Font>> fonts_;
  GlyphMasks masks_;
};

}  // namespace tolvani
