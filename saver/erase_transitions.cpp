#include "saver/erase_transitions.h"

#include <cmath>

namespace tolvani {
namespace {

bool isLastFrame(EraseEffect effect, int step) { return step > kEraseFrameCounts[int(effect)] - 2; }

using FrameRoutine = void (*)(DrawingSurface&, int, int, int);

constexpr std::array<FrameRoutine, 8> kFrameRoutines = {
    eraseVerticalStripes, eraseHorizontalStripes, eraseDiagonalStripes, eraseCircle, eraseFade,
    eraseVerticalScroll,  eraseHorizontalScroll,  eraseTwist,
};

}  // namespace

void eraseStep(DrawingSurface& dc, int eraseEffect, int width, int height, CycleStage& stage,
               int& step) {
  if (eraseEffect < 0 || eraseEffect >= int(kFrameRoutines.size())) return;
  dc.beginBatch();
  kFrameRoutines[eraseEffect](dc, width, height, step);
  dc.endBatch();
  // The frame-end rule of every transition, after the frame's drawing.
  if (isLastFrame(EraseEffect(eraseEffect), step)) {
    stage = CycleStage::Writing;
    step = 0;
  } else {
    ++step;
  }
}

void eraseVerticalStripes(DrawingSurface& dc, int width, int height, int step) {
  for (int g = 0; g < width; g += 10) dc.fillSolidRect(step + g, 0, 1, height, kBlack);
}

void eraseHorizontalStripes(DrawingSurface& dc, int width, int height, int step) {
  for (int g = 0; g < height; g += 10) dc.fillSolidRect(0, step + g, width, 1, kBlack);
}

void eraseDiagonalStripes(DrawingSurface& dc, int width, int height, int step) {
  // Lines starting beyond the right edge still cross the lower right part of the screen.
  for (int g = 0; g < 2 * width; g += 10) {
    dc.moveTo(step + g, 0);
    dc.lineTo(step + g - height, height);
  }
}

void eraseCircle(DrawingSurface& dc, int width, int height, int step) {
  const Pen previous = dc.selectPen(Pen{height / 20 + 1, kBlack});
  const int r = (17 - step) * (height / 20);
  const int cx = width / 2;
  const int cy = height / 2;
  dc.arc(cx - r, cy - r, cx + r, cy + r, 0, 0, 0, 0);
  dc.selectPen(previous);
  // The rings miss the centre and, on wide screens, the corners: the background repaint
  // blackens what is left.
  if (isLastFrame(EraseEffect::Circle, step)) dc.invalidateAll(true);
}

void eraseFade(DrawingSurface& dc, int width, int height, int step) {
  if (step % 2 == 0) {
    // Each even frame clears one more bit of every component, lowest first.
    const int grey = int(255.0 - std::pow(2.0, step / 2)) & 0xFF;
    const Brush previous = dc.selectBrush(Brush{rgb(grey, grey, grey)});
    dc.bitBlt(0, 0, width, height, 0, 0, RasterOp::MergeCopy);
    dc.selectBrush(previous);
  }
}

// Every frame of a scroll is the same move.
void eraseVerticalScroll(DrawingSurface& dc, int width, int height, int /*step*/) {
  dc.bitBlt(0, height / 10, width, height, 0, 0, RasterOp::SrcCopy);
  dc.fillSolidRect(0, 0, width, height / 10, kBlack);
}

void eraseHorizontalScroll(DrawingSurface& dc, int width, int height, int /*step*/) {
  dc.bitBlt(width / 10, 0, width, height, 0, 0, RasterOp::SrcCopy);
  dc.fillSolidRect(0, 0, width / 10, height, kBlack);
}

void eraseTwist(DrawingSurface& dc, int width, int height, int step) {
  // π to eight places: base angles k·π/4 and the step π/64 come out as the exact decimals
  // 0.7853981625·k and 0.04908738515625, since quarters and 64ths of a double are exact.
  constexpr double kPi = 3.14159265;
  const Pen previous = dc.selectPen(Pen{height / 32 + 1, kBlack});
  for (int k = 1; k <= 8; ++k) {
    const double theta = k * (kPi / 4) - step * (kPi / 64);
    const int dx = int(0.5 * width * std::sqrt(1 - std::pow(std::sin(theta), 2.0)));
    const int dy = int(0.5 * height * std::sqrt(1 - std::pow(std::cos(theta), 2.0)));
    // The quadrant of base_k: right and up for k = 1, 2, then anticlockwise in pairs.
    const int x = (k <= 2 || k >= 7) ? dx : -dx;
    const int y = k <= 4 ? -dy : dy;
    int startX = x;
    int startY = height / 2 + y;
    if (k <= 2) {
      startX = width / 2 + x;
      startY = y;
    } else if (k >= 7) {
      startX = width / 2 + x;
      startY = height + y;
    }
    dc.arc(x, y, width + x, height + y, startX, startY, width / 2, height / 2);
  }
  dc.selectPen(previous);
}

}  // namespace tolvani
