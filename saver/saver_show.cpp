#include "saver/saver_show.h"

#include "platform/cp932.h"
#include "saver/erase_transitions.h"

namespace tolvani {

SaverShow::SaverShow(const Settings& s, const SayingTables& tables, RandomSource& random)
    : tables_(tables), random_(random) {
  sayingsPerScreen = s.number;
  refPath = s.ref;
  builtInLimit = s.serious != 0 ? kSeriousLimit : kTableSize;
  originalMode = s.original != 0;
  reliefMode = s.relief != 0;
  eraseEffect = s.emode;
  randomEffect = s.emode == int(EraseEffect::Random);
}

void SaverShow::setDisplayFont(const std::optional<DisplayFont>& font) {
  if (font) {
    displayFont = font->font;
    lineHeight = font->lineHeight;
    shadowOffset = font->shadowOffset;
  } else {
    displayFont.reset();
  }
}

bool SaverShow::loadUserSayings() {
  const bool opened = loadSaverSayings(refPath, userSayings, userSayingCount);
  if (!opened) userSayingCount = 0;
  if (userSayingCount == 0) originalMode = false;
  return opened;
}

void SaverShow::setClientSize(int width, int height) {
  clientWidth = width;
  clientHeight = height;
}

void SaverShow::onTimer(DrawingSurface& dc) {
  dc.setBkMode(BackgroundMode::Transparent);
  // Without a font (creation failed) the surface's own font stays selected.
  const LogFont* previous = displayFont ? dc.selectFont(&*displayFont) : nullptr;
  if (stage == CycleStage::Writing) {
    writingTick(dc);
  } else {
    eraseStep(dc, eraseEffect, clientWidth, clientHeight, stage, step);
  }
  if (displayFont) dc.selectFont(previous);
}

int SaverShow::verticalRange() const { return (2 * clientHeight - 5 * lineHeight) / 2; }

void SaverShow::writingTick(DrawingSurface& dc) {
  if (step >= stepsPerSaying) startNewSaying();
  if (sayingsOnScreen >= sayingsPerScreen) {
    startErase();
    return;
  }
  if (step <= 10) drawCurrentSaying(dc);
  ++step;
}

void SaverShow::startNewSaying() {
  baseY = lineY;
  step = 0;
  chooseNextSaying();
  const int lt = int(currentSaying.text.size());
  const int lp = int(currentSaying.person.size());
  lineChars = lt > lp + 2 ? lt / 2 : lp / 2 + 1;
  const int room = clientWidth - lineHeight * lineChars;
  startX = room >= 1 ? random_.rand() % room : lineHeight / 2;
  // A range of zero or less (a font as high as the screen) leaves nowhere to fold into:
  // every saying then starts at the top.
  const int v = verticalRange();
  baseY = v > 0 ? (baseY + 2 * lineHeight) % v : 0;
  colourScheme = random_.rand() % 6;
  rampSlope1 = random_.rand() % 11 + 15;
  rampSlope2 = random_.rand() % 11 + 15;
  ++sayingsOnScreen;
}

void SaverShow::startErase() {
  stage = CycleStage::Erasing;
  if (randomEffect) eraseEffect = random_.rand() % 8;
  step = 0;
  sayingsOnScreen = 0;
  const int v = verticalRange();
  baseY = v > 0 ? random_.rand() % v : 0;
}

void SaverShow::chooseNextSaying() {
  tableRotation = (tableRotation + 1) % kTableCount;
  if (originalMode) {
    pickUserSaying();
    return;
  }
  const int r = random_.rand() % (userSayingCount + 300);
  if (r < userSayingCount) {
    pickUserSaying();
    return;
  }
  pickBuiltInSaying(tableRotation == 0 ? 5 : tableRotation);
}

void SaverShow::pickBuiltInSaying(int table) {
  const int i = random_.rand() % builtInLimit;
  currentIndex = i;
  const SayingRef& entry = tables_[std::size_t(table - 1)][std::size_t(i)];
  currentSaying.text.assign(entry.text);
  currentSaying.person.assign(entry.person);
}

void SaverShow::pickUserSaying() {
  const int i = random_.rand() % userSayingCount;
  currentIndex = i;
  currentSaying.text = userSayings.texts[std::size_t(i)];
  currentSaying.person = userSayings.persons[std::size_t(i)];
}

void SaverShow::rampTextColour() {
  const int s = step;
  const int full = 25 * s + 5;
  int v1 = 0;
  int v2 = 0;
  if (reliefMode) {
    v1 = rampSlope1 * s + 5;
    v2 = rampSlope2 * s + 5;
  } else {
    v1 = rampSlope1 * s * s / 10 + 5;
    v2 = rampSlope2 * s * s / 10 + 5;
  }
  struct Mix {
    int r, g, b;
  };
  Mix m{};
  switch (colourScheme) {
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
  colourRed = m.r;
  colourGreen = m.g;
  colourBlue = m.b;
}

void SaverShow::drawCurrentSaying(DrawingSurface& dc) {
  rampTextColour();
  const Colour face = rgb(colourRed, colourGreen, colourBlue);
  const Colour shadow = rgb(colourRed / 2, colourGreen / 2, colourBlue / 2);
  const int lift = step / 2;
  const std::string_view text = currentSaying.text;
  const int lt = int(text.size());
  const int width = clientWidth;
  const int height = clientHeight;

  lineY = baseY;
  lineX = startX;
  int column = 0;
  int byteIndex = 0;
  while (byteIndex < lt) {
    if ((column / 2 + 1) * lineHeight >= width) {
      const std::string_view here = text.substr(std::size_t(byteIndex), 2);
      // A comma or full stop stays at the end of its line, beyond the limit.
      if (here != "\x81\x41" && here != "\x81\x42") {
        lineX = 0;
        lineY += lineHeight;
        column = 0;
        if (lineY + lineHeight > height) lineY = 0;
      }
    }
    const int n =
        isLeadByte(static_cast<unsigned char>(text[std::size_t(byteIndex)])) && byteIndex + 1 < lt
            ? 2
            : 1;
    const std::string_view ch = text.substr(std::size_t(byteIndex), std::size_t(n));
    const int cx = lineX + lineHeight * column / 2;
    dc.setTextColor(shadow);
    if (reliefMode) {
      dc.textOut(cx + shadowOffset - lift + 5, lineY + shadowOffset - lift, ch);
    } else {
      dc.textOut(cx + shadowOffset, lineY + shadowOffset, ch);
    }
    dc.setTextColor(face);
    if (reliefMode) {
      dc.textOut(cx - lift + 5, lineY - lift, ch);
    } else {
      dc.textOut(cx, lineY, ch);
    }
    column += n;
    byteIndex += n;
  }

  if (lineY + 5 * lineHeight / 2 > height) {
    lineY = 0;
  } else {
    lineY += 3 * lineHeight / 2;
  }
  const int px = startX + lineHeight;
  const std::string_view person = currentSaying.person;
  dc.setTextColor(shadow);
  if (reliefMode) {
    dc.textOut(px + shadowOffset - lift, lineY + shadowOffset - lift, person);
  } else {
    dc.textOut(px + shadowOffset, lineY + shadowOffset, person);
  }
  dc.setTextColor(face);
  if (reliefMode) {
    dc.textOut(px - lift, lineY - lift, person);
  } else {
    dc.textOut(px, lineY, person);
  }
}

void eraseBackground(DrawingSurface& dc, int width, int height) {
  const Brush previous = dc.selectBrush(Brush{kBlack});
  dc.patBlt(0, 0, width, height);
  dc.selectBrush(previous);
}

}  // namespace tolvani
