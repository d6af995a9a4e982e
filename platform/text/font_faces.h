// Maps the font descriptions that settings and callers store (Windows face names in CP932)
// to fonts present on this system.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>

#include "platform/drawing_surface.h"

namespace tolvani {

// The Qt font for a description: the usual Japanese Windows faces become the IPA fonts that
// setup installs, other names are kept, and IPAGothic always comes last among the families so
// that Japanese glyphs never draw as empty boxes. Sizes are in pixels. Results are cached per
// distinct description; call on the user-interface thread only.
QFont resolveFont(const LogFont& font);

// The family that a face name maps to, before any fallback: "IPAMincho" for "ＭＳ　明朝",
// the name itself (as Unicode) when it is not a known Windows face.
QString mappedFamily(const std::string& faceName);

// Whether any installed font has Japanese glyphs; without one every character is an empty
// box. Needs the application object.
bool japaneseFontPresent();

// Pixel size for a description's height: -height for a negative height, height for a
// positive one (a cell height, taken as the em size), 16 for 0.
int fontPixelSize(int height);

// The glyph runs of one line of text in the font, shaped once and positioned from the start
// of its baseline, where drawText would put them.
QList<QGlyphRun> shapedLine(const QString& text, const QFont& font);

}  // namespace tolvani
