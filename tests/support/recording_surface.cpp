/*
 * Turns drawing calls into a list that tests can inspect, without producing pixels. The drawing
 * and selection methods pass their arguments as integers, plus text where there is some, to
 * record(), which adds the pen, brush, text colour and background mode in force. Methods that
 * change this state record first and change it afterwards, so an entry shows what applied before
 * the call.
 */
#include "support/recording_surface.h"

#include <utility>

namespace tolvani {
namespace {
// Stands in whenever no font is selected, so font_ is never null and currentFont() can dereference
// it.
const LogFont kDefaultFont{};
}  // namespace

RecordingSurface::RecordingSurface(int width, int height, int dpi)
    : width_(width), height_(height), dpi_(dpi), font_(&kDefaultFont) {}

LogFont RecordingSurface::currentFont() const { return *font_; }

std::vector<RecordedCall> RecordingSurface::callsOf(RecordedCall::Op op) const {
  std::vector<RecordedCall> result;
  for (const RecordedCall& call : calls_) {
    if (call.op == op) result.push_back(call);
  }
  return result;
}

void RecordingSurface::record(RecordedCall::Op op, std::vector<int> args, std::string text) {
  // The selected font is not part of this snapshot; a test finds it through the SelectFont
  // entries.
  calls_.push_back({op, std::move(args), std::move(text), pen_, brush_, textColour_, bkMode_});
}

void RecordingSurface::setBkMode(BackgroundMode mode) {
  // Recorded before the change: switching from Opaque to Transparent gives the argument 1 beside a
  // bkMode of Opaque.
  record(RecordedCall::Op::SetBkMode, {mode == BackgroundMode::Transparent ? 1 : 0});
  bkMode_ = mode;
}

void RecordingSurface::setTextColor(Colour colour) {
  record(RecordedCall::Op::SetTextColor, {int(colour)});
  textColour_ = colour;
}

void RecordingSurface::textOut(int x, int y, std::string_view bytes) {
  // The bytes are copied, as the view may not outlive the call.
  record(RecordedCall::Op::TextOut, {x, y}, std::string(bytes));
}

const LogFont* RecordingSurface::selectFont(const LogFont* font) {
  if (font) {
    record(RecordedCall::Op::SelectFont, {font->height, font->width, font->weight, font->italic},
           font->faceName);
  } else {
    record(RecordedCall::Op::SelectFont, {});
  }
  // Only the pointer is kept, so the caller's font must live as long as it is selected. The first
  // call returns the default font's address, not null; handing that back restores it but records
  // its fields instead of an empty list.
  return std::exchange(font_, font ? font : &kDefaultFont);
}

Pen RecordingSurface::selectPen(const Pen& pen) {
  record(RecordedCall::Op::SelectPen, {pen.width, int(pen.colour)});
  return std::exchange(pen_, pen);
}

Brush RecordingSurface::selectBrush(const Brush& brush) {
  record(RecordedCall::Op::SelectBrush, {int(brush.colour)});
  return std::exchange(brush_, brush);
}

void RecordingSurface::fillSolidRect(int x, int y, int cx, int cy, Colour colour) {
  record(RecordedCall::Op::FillSolidRect, {x, y, cx, cy, int(colour)});
}

void RecordingSurface::patBlt(int x, int y, int cx, int cy) {
  record(RecordedCall::Op::PatBlt, {x, y, cx, cy});
}

void RecordingSurface::bitBlt(int x, int y, int cx, int cy, int srcX, int srcY, RasterOp op) {
  record(RecordedCall::Op::BitBlt, {x, y, cx, cy, srcX, srcY, op == RasterOp::MergeCopy ? 1 : 0});
}

void RecordingSurface::moveTo(int x, int y) { record(RecordedCall::Op::MoveTo, {x, y}); }
void RecordingSurface::lineTo(int x, int y) { record(RecordedCall::Op::LineTo, {x, y}); }

void RecordingSurface::arc(int left, int top, int right, int bottom, int startX, int startY,
                           int endX, int endY) {
  record(RecordedCall::Op::Arc, {left, top, right, bottom, startX, startY, endX, endY});
}

void RecordingSurface::invalidateAll(bool erase) {
  record(RecordedCall::Op::InvalidateAll, {erase ? 1 : 0});
}

}  // namespace tolvani
