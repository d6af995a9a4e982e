// The show of the saver, free of windows: one call of onTimer is one tick of the cycle. It
// chooses sayings, places and counts them, draws them brightening over eleven ticks, and hands
// a full screen over to an erase transition. Drawing goes to the surface it is given; random
// numbers, settings and the sayings come from outside, so a test can run it tick by tick.
#pragma once

#include <optional>

#include "platform/crt_random.h"
#include "platform/drawing_surface.h"
#include "saver/cycle_stage.h"
#include "saver/display_font.h"
#include "saver/saying.h"
#include "sayings_file/user_sayings.h"
#include "settings/settings.h"

namespace tolvani {

// Everything the show keeps from one tick to the next, grouped by what it serves.
struct ShowState {
  // Saying cycle.
  CycleStage stage = CycleStage::Writing;
  int step = 10;
  int stepsPerSaying = 20;
  int sayingsOnScreen = -1;
  int sayingsPerScreen = 7;
  int baseY = 10;
  int startX = 10;
  int lineChars = 0;
  int colourScheme = 0;
  int rampSlope1 = 0;
  int rampSlope2 = 0;
  int eraseEffect = 0;
  bool randomEffect = false;

  // Text layout and drawing.
  int lineX = 0;
  int lineY = 0;
  int colourRed = 0;
  int colourGreen = 0;
  int colourBlue = 0;
  bool reliefMode = true;

  // Selection.
  Saying currentSaying;
  int currentIndex = 0;
  int tableRotation = 0;
  int builtInLimit = 100;
  bool originalMode = false;

  // User sayings.
  QString refPath;
  UserSayingList userSayings;
  int userSayingCount = 0;

  // Display font.
  std::optional<LogFont> displayFont;
  int lineHeight = 0;
  int shadowOffset = 0;

  int clientWidth = 0;
  int clientHeight = 0;
};

// The state in which a show with these settings (the values readSaverSettings gives) starts.
ShowState initialShowState(const Settings& saverSettings);

class SaverShow {
 public:
  // saverSettings are the values readSaverSettings gives.
  SaverShow(const Settings& saverSettings, const SayingTables& tables, RandomSource& random);
  // A show that goes on from the given state, as from the middle of a cycle.
  SaverShow(const ShowState& state, const SayingTables& tables, RandomSource& random);

  const ShowState& state() const { return state_; }

  // What the window's creation provides: the font, the user's sayings, the client size.
  void setDisplayFont(const std::optional<DisplayFont>& font);
  // The saver's loader: reads the file at refPath; original mode goes off when it yields no
  // complete pair. Returns whether the file could be opened.
  bool loadUserSayings();
  void setClientSize(int width, int height);

  // One tick of timer 1 on a fresh surface of the client area.
  void onTimer(DrawingSurface& dc);
  // How many ticks from the next one on would only count: the idle steps of the current
  // saying, which draw nothing and change nothing but step. A timer may sleep through them
  // and count them at once (countIdleTicks) before the tick that draws again.
  int idleTicksAhead() const;
  void countIdleTicks(int ticks) { state_.step += ticks; }

  // The steps of a tick, open for tests.
  void writingTick(DrawingSurface& dc);
  void startNewSaying();
  void startErase();
  void chooseNextSaying();
  void pickBuiltInSaying(int table);
  void pickUserSaying();
  void rampTextColour();
  // One pass draws at most drawnBytesLimit bytes of the text and of the person; the block
  // width still counts every byte.
  void drawCurrentSaying(DrawingSurface& dc);
  // The same with a limit of the caller's.
  void drawCurrentSaying(DrawingSurface& dc, std::size_t limit);
  // What the client area holds, its half-line-height cells across times its lines with room
  // to spare for partial cells and lines and the punctuation kept at a line's end, but never
  // less than 4096 bytes: no saying of a sensible length is cut, and a hostile file's line
  // of millions of bytes is still bounded.
  std::size_t drawnBytesLimit() const;
  // The vertical range in which sayings start.
  int verticalRange() const;

 private:
  ShowState state_;
  const SayingTables& tables_;
  RandomSource& random_;
};

// The timer period for the setting speed: never faster than every 10 ms, whatever the
// setting asks for, since a Qt timer of 0 would spin.
inline int timerPeriodFor(int speed) { return speed >= 10 ? speed : 10; }

// The window's background erase: the whole client area black, with a black brush.
void eraseBackground(DrawingSurface& dc, int width, int height);

}  // namespace tolvani
