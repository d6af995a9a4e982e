// The drawing operations that the show, the transitions, the display font and the preview
// rely on: plain verb-noun calls over one picture, with no window types.
// Coordinates are pixels of the client area, origin top left, y downward; anything outside
// is clipped. Colours are 0x00BBGGRR. Text is CP932 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvani {

using Colour = std::uint32_t;  // 0x00BBGGRR

constexpr Colour rgb(int r, int g, int b) {
  return Colour(r & 0xFF) | (Colour(g & 0xFF) << 8) | (Colour(b & 0xFF) << 16);
}
constexpr int redOf(Colour c) { return int(c & 0xFF); }
constexpr int greenOf(Colour c) { return int((c >> 8) & 0xFF); }
constexpr int blueOf(Colour c) { return int((c >> 16) & 0xFF); }

constexpr Colour kBlack = 0x000000;
constexpr Colour kWhite = 0xFFFFFF;

// A font description. faceName holds at most 31 CP932 bytes; a negative height asks for a
// character height (without internal leading) of -height pixels, 0 for the default height.
struct LogFont {
  int height = 0;
  int width = 0;
  int weight = 400;
  bool italic = false;
  std::string faceName = "System";

  bool operator==(const LogFont&) const = default;
};

struct Pen {
  int width = 1;
  Colour colour = kBlack;
  bool operator==(const Pen&) const = default;
};

struct Brush {
  Colour colour = kWhite;
  bool operator==(const Brush&) const = default;
};

enum class BackgroundMode { Opaque, Transparent };
enum class RasterOp { SrcCopy, MergeCopy };

class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;
  // Vertical pixels per logical inch.
  virtual int logPixelsY() const = 0;

  virtual void setBkMode(BackgroundMode mode) = 0;
  virtual void setTextColor(Colour colour) = 0;
  // Draws the bytes in the current font with the text cell's top-left corner at (x, y).
  virtual void textOut(int x, int y, std::string_view bytes) = 0;

  // Each makes the object current and returns the one it replaced, which the caller restores.
  // A null font is the surface's default font.
  virtual const LogFont* selectFont(const LogFont* font) = 0;
  virtual Pen selectPen(const Pen& pen) = 0;
  virtual Brush selectBrush(const Brush& brush) = 0;
  // The description of the current font, a template for new fonts.
  virtual LogFont currentFont() const = 0;

  // Opaque fill, whatever the current brush.
  virtual void fillSolidRect(int x, int y, int cx, int cy, Colour colour) = 0;
  // Fill with the current brush (PATCOPY, brush origin at 0, 0).
  virtual void patBlt(int x, int y, int cx, int cy) = 0;
  // Copies the surface onto itself as if the whole source were read first. MergeCopy ANDs
  // every source pixel with the current brush colour.
  virtual void bitBlt(int x, int y, int cx, int cy, int srcX, int srcY, RasterOp op) = 0;

  virtual void moveTo(int x, int y) = 0;
  // A line in the current pen from the current position; its last point is not drawn.
  virtual void lineTo(int x, int y) = 0;
  // The ellipse inscribed in the box, anticlockwise (as seen on screen) from the ray through
  // the start point to the ray through the end point; equal points draw the whole ellipse.
  virtual void arc(int left, int top, int right, int bottom, int startX, int startY, int endX,
                   int endY) = 0;

  // What is drawn between these two may reach the picture together, by endBatch at the
  // latest and never in an order that could change a pixel. For surfaces that draw at once
  // they do nothing.
  virtual void beginBatch() {}
  virtual void endBatch() {}

  // Asks for a repaint of the whole client area; with erase, the background handler paints
  // it first.
  virtual void invalidateAll(bool erase) = 0;
};

// a * b / c in 64 bits, rounded to the nearest whole number,
// halves away from zero; -1 when c is 0.
int mulDiv(int a, int b, int c);

}  // namespace tolvani
