// The drawing surface over an off-screen image that a window shows or the render mode saves.
// One is made for every tick or repaint, as a device context is, and starts in the default
// state: black 1-pixel pen, white brush, the default font, opaque text background, black text.
// While a surface lives it keeps one painter on the image for text and wide lines: the image
// must not be copied meanwhile, and a second surface on it may fill and copy but not do either.
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/band_spans.h"
#include "platform/draw/shape_cache.h"
#include "platform/drawing_surface.h"

class QPainter;

namespace tolvani {

class ScreenCopy;

class ImageSurface : public DrawingSurface {
 public:
  // The image must be Format_RGB32 and outlive the surface, and so must ink and shapes when
  // given: the map of the image's ink that the surface reads and keeps up to date, and the
  // strings shaped on earlier ticks. Without shapes the surface shapes for itself.
  ImageSurface(QImage& image, int dpi, InkMap* ink = nullptr, ShapeCache* shapes = nullptr);
  ~ImageSurface() override;
  ImageSurface(const ImageSurface&) = delete;
  ImageSurface& operator=(const ImageSurface&) = delete;

  int width() const override;
  int height() const override;
  int logPixelsY() const override;

  void setBkMode(BackgroundMode mode) override;
  void setTextColor(Colour colour) override;
  void textOut(int x, int y, std::string_view bytes) override;

  // The selected font must stay alive and unchanged while it is current. The result is never null:
  // the default font is returned as a pointer to the surface's own description of it.
  const LogFont* selectFont(const LogFont* font) override;
  Pen selectPen(const Pen& pen) override;
  Brush selectBrush(const Brush& brush) override;
  LogFont currentFont() const override;

  void fillSolidRect(int x, int y, int cx, int cy, Colour colour) override;
  void patBlt(int x, int y, int cx, int cy) override;
  void bitBlt(int x, int y, int cx, int cy, int srcX, int srcY, RasterOp op) override;

  void moveTo(int x, int y) override;
  void lineTo(int x, int y) override;
  void arc(int left, int top, int right, int bottom, int startX, int startY, int endX,
           int endY) override;

  // Between these, transparent text is gathered into one glyph run per colour and font, as
  // long as no glyph of another colour drawn in between could overlap it; and fills of
  // one-pixel columns are put in row by row at the end, a walk through memory in its order
  // instead of one page per row and column.
  void beginBatch() override;
  void endBatch() override;

  void invalidateAll(bool erase) override;

  // What the owner does after the tick: repaint everything (first painting the background
  // when eraseRequested), and otherwise present at least what changed.
  bool invalidated() const { return invalidated_; }
  bool eraseRequested() const { return eraseRequested_; }
  // Every pixel that an operation changed lies in it.
  const ChangedArea& changes() const { return changes_; }
  // The same for the owner at the end of a tick, moved out instead of copied: the surface
  // draws what it still holds first and changes nothing after.
  ChangedArea takeChanges() {
    drawPending();
    return std::move(changes_);
  }
  QRect dirtyRect() const { return changes_.bounds(); }

  // The screen's copy that the owner takes this surface's changes into as watched
  // (ScreenCopy::takeWatchedChanges): before any pixel changes but those of the text's pieces
  // and the black walks sent as they are, the copy takes in what it left out.
  void watchScreen(ScreenCopy* screen) { screen_ = screen; }

 private:
  void fill(const QRect& rect, Colour colour);
  // Reports what it changed as pieces to compare, or as rows of the bands' spans.
  void fillRows(const QRect& rect, std::uint32_t pixel, bool asPieces = false);
  void addInk(const QRect& rect, std::uint32_t pixel) {
    if (ink_ && pixel != kBlackPixel) ink_->add(rect.intersected(image_.rect()));
  }
  void plotThinLine(QPoint from, QPoint to);
  // The bookkeeping of every primitive: what it changed, as a box or row by row, and where
  // it may have left ink, which black never does.
  void markDirty(const QRect& rect) { changes_.add(rect.intersected(image_.rect())); }
  void markRow(int y, int left, int right) { changes_.addRow(y, left, right); }
  void touched(const QRect& box, std::uint32_t pixel) {
    markDirty(box);
    addInk(box, pixel);
  }
  void touchedRow(int y, int left, int right, std::uint32_t pixel) {
    markRow(y, left, right);
    addInk(QRect(left, y, right - left + 1, 1), pixel);
  }
  // The picture's rows and its painter for every drawing: the screen's copy is brought up to
  // date first. Only the blend of pieces and the black walks sent as they are write through
  // sentRows instead, one of the two kinds a tick: where both meet in a band, neither would
  // be known pixel by pixel.
  enum class Sent : std::uint8_t { Nothing, Pieces, Walks };
  std::uint32_t* row(int y) {
    beforeCompared();
    return firstRow() + std::ptrdiff_t(y) * (image_.bytesPerLine() / 4);
  }
  std::uint32_t* sentRows(Sent kind) {
    if (sent_ != Sent::Nothing && sent_ != kind) return row(0);
    sent_ = kind;
    return firstRow();
  }
  QPainter& painter();
  std::uint32_t* firstRow();
  void beforeCompared();
  void drawPendingText();
  void drawPendingColumns();
  void drawPending() {
    drawPendingText();
    drawPendingColumns();
  }
  void gatherText(const ShapeCache::Text& text, QPoint baseline, const QRect& ink);
  // Empties the drawn runs into the cache's spares.
  void keepSpareRuns();

  static constexpr std::uint32_t kBlackPixel = 0xFF000000u;

  QImage& image_;
  InkMap* ink_;
  ScreenCopy* screen_ = nullptr;   // until it is brought up to date
  Sent sent_ = Sent::Nothing;      // what went through sentRows
  std::uint32_t* bits_ = nullptr;  // taken on first use, so a surface that only asks never detaches
  std::unique_ptr<QPainter> painter_;
  std::optional<Colour> painterColour_;  // the pen colour the painter holds for text
  int dpi_;
  Pen pen_;
  Brush brush_;
  const LogFont* font_;
  BackgroundMode bkMode_ = BackgroundMode::Opaque;
  Colour textColour_ = kBlack;
  QPoint position_;
  bool invalidated_ = false;
  bool eraseRequested_ = false;
  ChangedArea changes_;
  ShapeCache* shapes_;
  std::unique_ptr<ShapeCache> ownShapes_;
  const LogFont* shapedFor_ = nullptr;  // the font whose shapes shaped_ holds
  ShapeCache::Font* shaped_ = nullptr;
  bool gathering_ = false;
  std::vector<TextRun> pending_;     // glyphs waiting to be drawn, in the order they came
  std::vector<QRect> pendingDirty_;  // what they change, unless their masks report it
  // A one-pixel column or 45° line waiting to be drawn: at row y (top to bottom) it sets
  // the pixel at x + slope · (y − yAtX).
  struct PendingColumn {
    int x, y, top, bottom, slope;
    std::uint32_t pixel;
  };
  std::vector<PendingColumn> columns_;
};

inline QColor toQColor(Colour c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

// The image pixel for a colour (0x00BBGGRR to 0xFFRRGGBB).
constexpr unsigned toImagePixel(Colour c) {
  return 0xFF000000u | (unsigned(redOf(c)) << 16) | (unsigned(greenOf(c)) << 8) |
         unsigned(blueOf(c));
}

}  // namespace tolvani
