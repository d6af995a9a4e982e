// The font settings and the font chooser: what the chooser starts from, and what its choice
// stores.
#pragma once

#include <QFont>
#include <QString>

namespace tolvani {

struct FontChoice {
  QString name;
  int size = 12;     // points
  int weight = 400;  // 400 or 700
  int italic = 0;    // 0 or 1
};

// The longest prefix of text that has at most maxBytes CP932 bytes, cut between characters.
QString truncateToCp932Bytes(const QString& text, int maxBytes);

// The chooser's initial font for the stored values: the face cut to 31 bytes and mapped to an
// installed family, the size converted to whole pixels at dpiY and back to points, italic
// only for exactly 1.
QFont initialChooserFont(const QString& name, int size, int weight, int italic, int dpiY);

// What a confirmed choice stores: whole points (truncated, 8 to 72), weight 700 only for
// exactly 700, italic 0 or 1, the family cut to 31 bytes.
FontChoice fontChoiceOf(const QFont& chosen, int dpiY);

}  // namespace tolvani
