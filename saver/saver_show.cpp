#include "saver/saver_show.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/cp932.h"
#include "saver/erase_transitions.h"

namespace tolvani {
namespace {

// The layout's products and sums are taken in 64 bits: a hand-edited font size or a line of
// millions of bytes would overflow 32. Positions are kept within this bound, which lies far
// outside any window, so that no surface has to guard its own arithmetic against them.
constexpr std::int64_t kFarOutside = std::int64_t(1) << 28;

int farClamped(std::int64_t v) { return int(std::clamp(v, -kFarOutside, kFarOutside)); }

// A pass draws at least this many bytes of a text, whatever the window: a break below the
// window continues at the top, so a text longer than the window's cells is still laid out
// whole, and the end of it places the person line and the next saying. Every text the editor
// writes (250 bytes) or the collection holds (100) lies far below it.
constexpr std::size_t kAlwaysDrawnBytes = 4096;

// The first bytes of a string, ending on a character boundary, at most limit. Beyond what
// the window holds, later characters only paint over earlier ones, while every further
// output costs the one thread time in which the saver cannot answer input.
std::string_view drawnPart(std::string_view bytes, std::size_t limit) {
  if (bytes.size() <= limit) return bytes;
  std::size_t end = 0;
  while (end < bytes.size()) {
    const std::size_t n = isLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
    if (end + n > limit) break;
    end += n;
  }
  return bytes.substr(0, end);
}

}  // namespace

ShowState initialShowState(const Settings& s) {
  ShowState state;
  state.sayingsPerScreen = s.number;
  state.refPath = s.ref;
  state.builtInLimit = s.serious != 0 ? kSeriousLimit : kTableSize;
  state.originalMode = s.original != 0;
  state.reliefMode = s.relief != 0;
  state.eraseEffect = s.emode;
  state.randomEffect = s.emode == int(EraseEffect::Random);
  return state;
}

SaverShow::SaverShow(const Settings& saverSettings, const SayingTables& tables,
                     RandomSource& random)
    : SaverShow(initialShowState(saverSettings), tables, random) {}

SaverShow::SaverShow(const ShowState& state, const SayingTables& tables, RandomSource& random)
    : state_(state), tables_(tables), random_(random) {}

void SaverShow::setDisplayFont(const std::optional<DisplayFont>& font) {
  if (font) {
    state_.displayFont = font->font;
    state_.lineHeight = font->lineHeight;
    state_.shadowOffset = font->shadowOffset;
  } else {
    state_.displayFont.reset();
  }
}

bool SaverShow::loadUserSayings() {
  const bool opened = loadSaverSayings(state_.refPath, state_.userSayings, state_.userSayingCount);
  if (!opened) state_.userSayingCount = 0;
  if (state_.userSayingCount == 0) state_.originalMode = false;
  return opened;
}

void SaverShow::setClientSize(int width, int height) {
  state_.clientWidth = width;
  state_.clientHeight = height;
}

void SaverShow::onTimer(DrawingSurface& dc) {
  dc.setBkMode(BackgroundMode::Transparent);
  // Without a font (creation failed) the surface's own font stays selected.
  const LogFont* previous = state_.displayFont ? dc.selectFont(&*state_.displayFont) : nullptr;
  if (state_.stage == CycleStage::Writing) {
    writingTick(dc);
  } else {
    eraseStep(dc, state_.eraseEffect, state_.clientWidth, state_.clientHeight, state_.stage,
              state_.step);
  }
  if (state_.displayFont) dc.selectFont(previous);
}

int SaverShow::idleTicksAhead() const {
  // The tests of writingTick: no hand-over, no new saying, no drawing pass.
  if (state_.stage != CycleStage::Writing || state_.sayingsOnScreen >= state_.sayingsPerScreen)
    return 0;
  if (state_.step <= 10 || state_.step >= state_.stepsPerSaying) return 0;
  return state_.stepsPerSaying - state_.step;
}

int SaverShow::verticalRange() const {
  return farClamped((2 * std::int64_t(state_.clientHeight) - 5 * std::int64_t(state_.lineHeight)) /
                    2);
}

void SaverShow::writingTick(DrawingSurface& dc) {
  if (state_.step >= state_.stepsPerSaying) startNewSaying();
  if (state_.sayingsOnScreen >= state_.sayingsPerScreen) {
    startErase();
    return;
  }
  if (state_.step <= 10) {
    dc.beginBatch();
    drawCurrentSaying(dc);
    dc.endBatch();
  }
  ++state_.step;
}

void SaverShow::startNewSaying() {
  state_.baseY = state_.lineY;
  state_.step = 0;
  chooseNextSaying();
  const int lt = int(state_.currentSaying.text.size());
  const int lp = int(state_.currentSaying.person.size());
  state_.lineChars = lt > lp + 2 ? lt / 2 : lp / 2 + 1;
  const std::int64_t room = state_.clientWidth - std::int64_t(state_.lineHeight) * state_.lineChars;
  state_.startX = room >= 1 ? int(random_.rand() % room) : state_.lineHeight / 2;
  // A range of zero or less (a font as high as the screen) leaves nowhere to fold into:
  // every saying then starts at the top.
  const int v = verticalRange();
  state_.baseY = v > 0 ? int((state_.baseY + 2 * std::int64_t(state_.lineHeight)) % v) : 0;
  state_.colourScheme = random_.rand() % 6;
  state_.rampSlope1 = random_.rand() % 11 + 15;
  state_.rampSlope2 = random_.rand() % 11 + 15;
  ++state_.sayingsOnScreen;
}

void SaverShow::startErase() {
  state_.stage = CycleStage::Erasing;
  if (state_.randomEffect) state_.eraseEffect = random_.rand() % 8;
  state_.step = 0;
  state_.sayingsOnScreen = 0;
  const int v = verticalRange();
  state_.baseY = v > 0 ? random_.rand() % v : 0;
}

void SaverShow::chooseNextSaying() {
  state_.tableRotation = (state_.tableRotation + 1) % kTableCount;
  // Original mode with no sayings loaded (the file not read yet) falls back to the tables.
  if (state_.originalMode && state_.userSayingCount > 0) {
    pickUserSaying();
    return;
  }
  const int r = random_.rand() % (state_.userSayingCount + 300);
  if (r < state_.userSayingCount) {
    pickUserSaying();
    return;
  }
  pickBuiltInSaying(state_.tableRotation == 0 ? 5 : state_.tableRotation);
}

void SaverShow::pickBuiltInSaying(int table) {
  const int i = random_.rand() % state_.builtInLimit;
  state_.currentIndex = i;
  const SayingRef& entry = tables_[std::size_t(table - 1)][std::size_t(i)];
  state_.currentSaying.text.assign(entry.text);
  state_.currentSaying.person.assign(entry.person);
}

void SaverShow::pickUserSaying() {
  const int i = random_.rand() % state_.userSayingCount;
  state_.currentIndex = i;
  state_.currentSaying.text = state_.userSayings.texts[std::size_t(i)];
  state_.currentSaying.person = state_.userSayings.persons[std::size_t(i)];
}

void SaverShow::rampTextColour() {
  const int s = state_.step;
  const int full = 25 * s + 5;
  int v1 = 0;
  int v2 = 0;
  if (state_.reliefMode) {
    v1 = state_.rampSlope1 * s + 5;
    v2 = state_.rampSlope2 * s + 5;
  } else {
    v1 = state_.rampSlope1 * s * s / 10 + 5;
    v2 = state_.rampSlope2 * s * s / 10 + 5;
  }
  struct Mix {
    int r, g, b;
  };
  Mix m{};
  switch (state_.colourScheme) {
    case 0:
      m = {full, v1, v2};
      break;
    case 1:
      m = {v1, full, v2};
      break;
    case 2:
      m = {v1, v2, full};
      break;
    case 3:
      m = {v1, full, full};
      break;
    case 4:
      m = {full, v1, full};
      break;
    default:
      m = {full, full, v1};
      break;
  }
  state_.colourRed = m.r;
  state_.colourGreen = m.g;
  state_.colourBlue = m.b;
}

std::size_t SaverShow::drawnBytesLimit() const {
  // A font size of 0 or less puts every character in one place: no cells to count.
  if (state_.lineHeight <= 0) return kAlwaysDrawnBytes;
  const std::int64_t h = state_.lineHeight;
  // No window is a million cells wide; the bound keeps the product in range.
  const auto cells = [h](std::int64_t extent, std::int64_t per) {
    return std::clamp<std::int64_t>(per * extent / h, 0, 1 << 20) + 1;
  };
  // Every line starts with one whole character, however narrow the window.
  const std::int64_t across = std::max<std::int64_t>(cells(state_.clientWidth, 2), 2);
  const std::int64_t lines = cells(state_.clientHeight, 1);
  return std::max(std::size_t(across * lines), kAlwaysDrawnBytes);
}

void SaverShow::drawCurrentSaying(DrawingSurface& dc) { drawCurrentSaying(dc, drawnBytesLimit()); }

void SaverShow::drawCurrentSaying(DrawingSurface& dc, std::size_t limit) {
  rampTextColour();
  const Colour face = rgb(state_.colourRed, state_.colourGreen, state_.colourBlue);
  const Colour shadow = rgb(state_.colourRed / 2, state_.colourGreen / 2, state_.colourBlue / 2);
  const std::int64_t lift = state_.step / 2;
  const std::int64_t h = state_.lineHeight;
  const std::int64_t offset = state_.shadowOffset;
  const std::int64_t width = state_.clientWidth;
  const std::int64_t height = state_.clientHeight;
  const std::string_view text = drawnPart(state_.currentSaying.text, limit);
  const std::size_t lt = text.size();
  auto output = [&dc](std::int64_t x, std::int64_t y, std::string_view bytes) {
    dc.textOut(farClamped(x), farClamped(y), bytes);
  };

  std::int64_t y = state_.baseY;
  state_.lineX = state_.startX;
  std::int64_t column = 0;
  std::size_t byteIndex = 0;
  while (byteIndex < lt) {
    if ((column / 2 + 1) * h >= width) {
      const std::string_view here = text.substr(byteIndex, 2);
      // A comma or full stop stays at the end of its line, beyond the limit.
      if (here != "\x81\x41" && here != "\x81\x42") {
        state_.lineX = 0;
        y = farClamped(y + h);
        column = 0;
        if (y + h > height) y = 0;
      }
    }
    const std::size_t n =
        isLeadByte(static_cast<unsigned char>(text[byteIndex])) && byteIndex + 1 < lt ? 2 : 1;
    const std::string_view ch = text.substr(byteIndex, n);
    const std::int64_t cx = state_.lineX + h * column / 2;
    dc.setTextColor(shadow);
    if (state_.reliefMode) {
      output(cx + offset - lift + 5, y + offset - lift, ch);
    } else {
      output(cx + offset, y + offset, ch);
    }
    dc.setTextColor(face);
    if (state_.reliefMode) {
      output(cx - lift + 5, y - lift, ch);
    } else {
      output(cx, y, ch);
    }
    column += std::int64_t(n);
    byteIndex += n;
  }

  if (y + 5 * h / 2 > height) {
    y = 0;
  } else {
    y = farClamped(y + 3 * h / 2);
  }
  state_.lineY = int(y);
  const std::int64_t px = state_.startX + h;
  const std::string_view person = drawnPart(state_.currentSaying.person, limit);
  dc.setTextColor(shadow);
  if (state_.reliefMode) {
    output(px + offset - lift, y + offset - lift, person);
  } else {
    output(px + offset, y + offset, person);
  }
  dc.setTextColor(face);
  if (state_.reliefMode) {
    output(px - lift, y - lift, person);
  } else {
    output(px, y, person);
  }
}

void eraseBackground(DrawingSurface& dc, int width, int height) {
  const Brush previous = dc.selectBrush(Brush{kBlack});
  dc.patBlt(0, 0, width, height);
  dc.selectBrush(previous);
}

}  // namespace tolvani
