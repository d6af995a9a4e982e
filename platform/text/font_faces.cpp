#include "platform/text/font_faces.h"

#include <QFontDatabase>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "platform/text/cp932.h"

namespace tolvani {
namespace {

constexpr const char* kGothic = "IPAGothic";
constexpr const char* kPGothic = "IPAPGothic";
constexpr const char* kMincho = "IPAMincho";
constexpr const char* kPMincho = "IPAPMincho";

// Compatibility-normalised, lower case, without spaces: "ＭＳ　明朝", "ＭＳ 明朝", "MS明朝"
// and "ms 明朝" all become "ms明朝".
QString faceKey(const QString& name) {
  QString key = name.normalized(QString::NormalizationForm_KC).toLower();
  key.removeIf([](QChar c) { return c.isSpace(); });
  return key;
}

struct FaceAlias {
  const char* key;  // as faceKey gives it, UTF-8
  const char* family;
};

const FaceAlias kAliases[] = {
    {"system", kGothic},        {"terminal", kGothic},     {"fixedsys", kGothic},
    {"courier", kGothic},       {"couriernew", kGothic},   {"msゴシック", kGothic},
    {"msgothic", kGothic},      {"msmincho", kMincho},     {"ms明朝", kMincho},
    {"mspゴシック", kPGothic},  {"mspgothic", kPGothic},   {"msuigothic", kPGothic},
    {"msuiゴシック", kPGothic}, {"mssansserif", kPGothic}, {"メイリオ", kPGothic},
    {"meiryo", kPGothic},       {"meiryoui", kPGothic},    {"游ゴシック", kPGothic},
    {"yugothic", kPGothic},     {"msp明朝", kPMincho},     {"mspmincho", kPMincho},
    {"msserif", kPMincho},      {"游明朝", kPMincho},      {"yumincho", kPMincho},
};

}  // namespace

QString mappedFamily(const std::string& faceName) {
  const QString name = cp932ToUnicode(faceName);
  const QString key = faceKey(name);
  // An empty name asks for any face, which would match whatever font comes first.
  if (key.isEmpty()) return QString::fromLatin1(kGothic);
  for (const FaceAlias& alias : kAliases) {
    if (key == QString::fromUtf8(alias.key)) return QString::fromLatin1(alias.family);
  }
  return name;
}

bool japaneseFontPresent() { return !QFontDatabase::families(QFontDatabase::Japanese).isEmpty(); }

int fontPixelSize(int height) {
  if (height < 0) return height == INT_MIN ? INT_MAX : -height;
  if (height > 0) return height;
  return 16;
}

QFont resolveFont(const LogFont& font) {
  // Fonts are asked for on every tick; matching one afresh each time would dominate a tick.
  static std::vector<std::pair<LogFont, QFont>> cache;
  // Qt synthesises bold for a face without a bold style only below 64 pixels; a weight the
  // user chose must show at every size. Set before the first font engine is made.
  static const bool boldAtAnySize = qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1");
  (void)boldAtAnySize;
  for (const auto& [key, qfont] : cache) {
    if (key == font) return qfont;
  }

  QStringList families{mappedFamily(font.faceName)};
  if (families.front() != QLatin1String(kGothic)) families << QString::fromLatin1(kGothic);
  QFont result;
  result.setFamilies(families);
  result.setPixelSize(std::max(1, fontPixelSize(font.height)));
  // 0 asks for no particular weight, which draws as normal.
  const int weight = font.weight == 0 ? 400 : std::clamp(font.weight, 1, 1000);
  result.setWeight(QFont::Weight(weight));
  result.setItalic(font.italic);

  if (cache.size() >= 64) cache.clear();
  cache.emplace_back(font, result);
  return result;
}

QList<QGlyphRun> shapedLine(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e7);
  line.setPosition(QPointF(0, 0));
  layout.endLayout();
  // The line puts its baseline at its own ascent, which fallback faces may raise; drawText
  // puts it at the given point.
  const QPointF toBaseline(0, -line.ascent());
  QList<QGlyphRun> runs = layout.glyphRuns();
  for (QGlyphRun& run : runs) {
    QList<QPointF> positions = run.positions();
    for (QPointF& p : positions) p += toBaseline;
    run.setPositions(positions);
  }
  return runs;
}

}  // namespace tolvani
