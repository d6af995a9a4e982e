// The erase transitions that wipe a full screen to black, one frame per timer tick, drawn in
// place on the window's surface.
#pragma once

#include <array>

#include "platform/drawing_surface.h"
#include "saver/cycle_stage.h"

namespace tolvani {

// The values of the setting emode, also the order of the settings dialog's list.
enum class EraseEffect : int {
  VerticalStripes = 0,
  HorizontalStripes,
  DiagonalStripes,
  Circle,
  Fade,
  VerticalScroll,
  HorizontalScroll,
  Twist,
  Random,
};

// The settings dialog's texts, indexed by EraseEffect, in UTF-8.
inline constexpr std::array<const char*, 9> kEraseEffectTexts = {
    "縦ストライプ", "横ストライプ", "斜めストライプ", "サークル", "フェード",
    "縦スクロール", "横スクロール", "ツイスト",       "ランダム",
};

// Ticks in one erase stage of each transition (Random excluded), indexed by EraseEffect.
inline constexpr std::array<int, 8> kEraseFrameCounts = {12, 12, 12, 18, 16, 12, 12, 18};

// One frame of the transition eraseEffect names on a width × height screen; step is the
// frame counter (0 on the first frame). The last frame sets stage to Writing and step to 0,
// any other adds 1 to step. Values outside 0 to 7 draw nothing and leave both alone.
void eraseStep(DrawingSurface& dc, int eraseEffect, int width, int height, CycleStage& stage,
               int& step);

// The frame routines behind eraseStep, one per transition: the frame whose counter is step.
void eraseVerticalStripes(DrawingSurface& dc, int width, int height, int step);
void eraseHorizontalStripes(DrawingSurface& dc, int width, int height, int step);
void eraseDiagonalStripes(DrawingSurface& dc, int width, int height, int step);
void eraseCircle(DrawingSurface& dc, int width, int height, int step);
void eraseFade(DrawingSurface& dc, int width, int height, int step);
void eraseVerticalScroll(DrawingSurface& dc, int width, int height, int step);
void eraseHorizontalScroll(DrawingSurface& dc, int width, int height, int step);
void eraseTwist(DrawingSurface& dc, int width, int height, int step);

}  // namespace tolvani
