// A drawing surface that draws nothing and records every call, for tests of geometry.
#pragma once

#include <string>
#include <vector>

#include "platform/drawing_surface.h"

namespace tolvani {

struct RecordedCall {
  enum class Op {
    SetBkMode,      // mode (0 Opaque, 1 Transparent)
    SetTextColor,   // colour
    TextOut,        // x, y; text holds the bytes
    SelectFont,     // height, width, weight, italic; text holds the face name; none for null
    SelectPen,      // width, colour
    SelectBrush,    // colour
    FillSolidRect,  // x, y, cx, cy, colour
    PatBlt,         // x, y, cx, cy
    BitBlt,         // x, y, cx, cy, srcX, srcY, op (0 SrcCopy, 1 MergeCopy)
    MoveTo,         // x, y
    LineTo,         // x, y
    Arc,            // left, top, right, bottom, startX, startY, endX, endY
    InvalidateAll,  // erase
  };

  Op op;
  std::vector<int> args;
  std::string text;
  // The state when the call was made, before its own effect.
  Pen pen;
  Brush brush;
  Colour textColour = kBlack;
  BackgroundMode bkMode = BackgroundMode::Opaque;
};

class RecordingSurface : public DrawingSurface {
 public:
  explicit RecordingSurface(int width = 640, int height = 480, int dpi = 96);

  const std::vector<RecordedCall>& calls() const { return calls_; }
  // The calls of one kind, in order.
  std::vector<RecordedCall> callsOf(RecordedCall::Op op) const;
  void clear() { calls_.clear(); }

  Pen currentPen() const { return pen_; }
  Brush currentBrush() const { return brush_; }

  int width() const override { return width_; }
  int height() const override { return height_; }
  int logPixelsY() const override { return dpi_; }

  void setBkMode(BackgroundMode mode) override;
  void setTextColor(Colour colour) override;
  void textOut(int x, int y, std::string_view bytes) override;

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

  void invalidateAll(bool erase) override;

 private:
  void record(RecordedCall::Op op, std::vector<int> args, std::string text = {});

  int width_;
  int height_;
  int dpi_;
  std::vector<RecordedCall> calls_;
  const LogFont* font_;
  Pen pen_;
  Brush brush_;
  Colour textColour_ = kBlack;
  BackgroundMode bkMode_ = BackgroundMode::Opaque;
};

}  // namespace tolvani
