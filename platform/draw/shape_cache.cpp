#include "platform/draw/shape_cache.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/draw/pixel_rows.h"
#include "platform/text/cp932.h"
#include "platform/text/font_faces.h"

namespace tolvani {

struct ShapeCache::Font::Scratch {
  QImage image;
  std::unique_ptr<QPainter> painter;  // on image: ends before it
};

namespace {

// The box of the pixels that the glyph runs paint, relative to the start of the baseline,
// together with the font's box for them. Synthesised bold (and slant) paints beyond the
// font's box, so the glyphs are drawn once in white on black and measured: drawn anywhere
// at the same whole-pixel offset from its baseline, a glyph paints the same pixels.
QRect paintedBounds(const QList<QGlyphRun>& runs, const QRect& fontBox,
                    ShapeCache::Font::Scratch& kept) {
  if (runs.isEmpty()) return fontBox;
  const int margin = fontBox.height() / 2 + 8;
  const QRect area = fontBox.adjusted(-margin, -margin, margin, margin);
  // A line too large to measure (a hostile file's, a huge font) would need a scratch picture
  // of gigabytes: the whole margin counts as painted instead, which only widens what is
  // compared and wiped.
  constexpr std::int64_t kMeasuredPixels = std::int64_t(1) << 22;
  if (std::int64_t(area.width()) * area.height() > kMeasuredPixels) return area;
  // The picture and its painter are kept for the next text when they stay small (a
  // character, a person line at the usual sizes): a new painter costs more than measuring.
  // Only the area's pixels are cleared and read; the glyphs paint the same pixels there in a
  // larger picture.
  constexpr std::int64_t kKeptPixels = std::int64_t(1) << 18;
  const QSize grown = kept.image.size().expandedTo(area.size());
  QImage temporary;
  std::optional<QPainter> temporaryPainter;
  QImage* scratch = &kept.image;
  QPainter* painter = kept.painter.get();
  if (std::int64_t(grown.width()) * grown.height() > kKeptPixels) {
    temporary = QImage(area.size(), QImage::Format_RGB32);
    temporaryPainter.emplace(&temporary);
    scratch = &temporary;
    painter = &*temporaryPainter;
    painter->setPen(Qt::white);
  } else if (grown != kept.image.size()) {
    kept.painter.reset();
    kept.image = QImage(grown, QImage::Format_RGB32);
    kept.painter = std::make_unique<QPainter>(&kept.image);
    painter = kept.painter.get();
    painter->setPen(Qt::white);
  }
  const std::size_t width = std::size_t(area.width());
  for (int y = 0; y < area.height(); ++y) {
    auto* p = reinterpret_cast<std::uint32_t*>(scratch->scanLine(y));
    std::fill_n(p, width, 0xFF000000u);
  }
  for (const QGlyphRun& run : runs) painter->drawGlyphRun(-area.topLeft(), run);
  int left = area.width();
  int right = -1;
  int top = area.height();
  int bottom = -1;
  for (int y = 0; y < area.height(); ++y) {
    const auto* p = reinterpret_cast<const std::uint32_t*>(scratch->constScanLine(y));
    const Span span = differing(p, width, 0xFF000000u);
    if (span.empty()) continue;
    left = std::min(left, int(span.first));
    right = std::max(right, int(span.last));
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return fontBox;
  return fontBox | QRect(QPoint(left, top), QPoint(right, bottom)).translated(area.topLeft());
}

}  // namespace

ShapeCache::Font& ShapeCache::font(const LogFont& logFont) {
  for (const auto& entry : fonts_) {
    if (entry->key == logFont) return *entry;
  }
  // Few fonts are ever used: the display font, the preview's, the default.
  if (fonts_.size() >= 8) fonts_.clear();
  auto entry = std::make_unique<Font>();
  entry->key = logFont;
  entry->font = resolveFont(logFont);
  const QFontMetrics metrics(entry->font);
  entry->ascent = metrics.ascent();
  entry->height = metrics.height();
  fonts_.push_back(std::move(entry));
  return *fonts_.back();
}

const ShapeCache::Text* ShapeCache::Font::inSequence(std::uint32_t number, std::string_view bytes) {
  if (next >= sequence.size()) return nullptr;
  const Looked& looked = sequence[next];
  const bool same = number != 0 ? looked.number == number
                                : looked.number == 0 && std::string_view(*looked.bytes) == bytes;
  if (!same) return nullptr;
  ++next;
  return looked.text;
}

void ShapeCache::Font::remember(std::uint32_t number, const std::string* bytes, const Text* text) {
  // A pass draws at most a screenful of characters; beyond that the table serves.
  constexpr std::size_t kLongest = 1 << 14;
  if (next >= kLongest) return;
  sequence.resize(next);
  sequence.push_back(Looked{number, bytes, text});
  ++next;
}

const ShapeCache::Text& ShapeCache::Font::text(std::string_view bytes) {
  const bool character = !bytes.empty() && bytes.size() <= 2;
  std::uint32_t number = 0;
  if (character) {
    number = std::uint32_t(bytes.size()) << 16 | std::uint32_t(std::uint8_t(bytes[0])) << 8 |
             (bytes.size() == 2 ? std::uint8_t(bytes[1]) : 0u);
  }
  if (const Text* known = inSequence(number, bytes)) return *known;
  if (character) {
    if (const auto it = characters.find(number); it != characters.end()) {
      remember(number, nullptr, it->second);
      return *it->second;
    }
  } else if (const auto it = texts.find(bytes); it != texts.end()) {
    remember(0, &it->first, &it->second);
    return it->second;
  }
  // Every character of the sayings and every person fits many times over; the bound only
  // keeps user files from growing the cache without end.
  if (texts.size() >= 8192) {
    texts.clear();
    characters.clear();
    sequence.clear();
    next = 0;
  }

  const QString unicode = cp932ToUnicode(bytes);
  Text result;
  // textOut puts the baseline a font ascent below the cell's top, as drawText does.
  result.runs = shapedLine(unicode, font);
  result.parts.reserve(std::size_t(result.runs.size()));
  for (const QGlyphRun& run : result.runs) {
    result.parts.push_back(RunParts{run.rawFont(), run.glyphIndexes(), run.positions()});
  }
  const QFontMetrics metrics(font);
  result.advance = metrics.horizontalAdvance(unicode);
  if (!scratch) scratch = std::make_shared<Scratch>();
  result.ink = paintedBounds(result.runs, metrics.boundingRect(unicode), *scratch);
  const auto added = texts.emplace(std::string(bytes), std::move(result)).first;
  if (character) characters.emplace(number, &added->second);
  remember(number, character ? nullptr : &added->first, &added->second);
  return added->second;
}

}  // namespace tolvani
