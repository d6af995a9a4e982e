// The font settings and the font chooser: what the chooser starts from, and what its choice
// stores.
#pragma once

#include <QString>

namespace tolvani {

// The four stored font settings.
struct FontChoice {
  QString name;
  int size = 12;     // points
  int weight = 400;  // 400 or 700 after a style was chosen
  int italic = 0;    // 0 or 1 after a choice
};

// What the chooser shows and gives back.
struct ChooserFont {
  QString face;      // a face name the display font finds (not necessarily a listed name)
  int tenths = 120;  // size in tenths of a point
  int weight = 400;  // the stored weight until another style is chosen, then 400 or 700
  bool italic = false;
};

inline constexpr int kChooserMinPoints = 8;
inline constexpr int kChooserMaxPoints = 72;

// The longest prefix of text that has at most maxBytes CP932 bytes, cut between characters.
QString truncateToCp932Bytes(const QString& text, int maxBytes);

// The chooser's start for the stored values: the face cut to 31 bytes, the size converted to
// whole pixels at dpiY and back to whole points (then into the chooser's 8 to 72), italic
// only for exactly 1.
ChooserFont initialChooserFont(const FontChoice& stored, int dpiY);

// What a confirmed choice stores: whole points (truncated), the weight as the chooser gives it
// (the handed one unless a style was chosen), italic 0 or 1, the face cut to 31 bytes.
FontChoice fontChoiceOf(const ChooserFont& chosen);

}  // namespace tolvani
