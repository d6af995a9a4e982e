#include "platform/draw/glyph_masks.h"

#include <QGlyphRun>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/band_spans.h"
#include "platform/draw/pixel_rows.h"
#include "platform/image_surface.h"

namespace tolvani {
namespace {

// Qt fills the glyphs of a font larger than this as one outline per run, on every draw; it
// blends the others from the masks in its glyph cache, one glyph after another.
constexpr int kCachedGlyphPixels = 64;

bool fromQtsCache(const QRawFont& font) { return font.pixelSize() <= kCachedGlyphPixels; }

// How far right of and below the image the masks reach, for passes moved up and left.
constexpr int kBeyond = 256;

// Masks of more than this many pixels are not made: a hostile file's text is drawn as before.
constexpr std::int64_t kMaskPixels = std::int64_t(1) << 24;

// Qt's blend of a solid colour at a coverage: each channel of the colour and of the pixel
// scaled by the coverage and its complement, each rounded as Qt rounds (x · a / 255).
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint64_t t = ((std::uint64_t(x) | (std::uint64_t(x) << 24)) & 0x00FF00FF00FF00FFull) * a;
  t = (t + ((t >> 8) & 0x00FF00FF00FF00FFull) + 0x0080008000800080ull) >> 8;
  t &= 0x00FF00FF00FF00FFull;
  return std::uint32_t(t) | std::uint32_t(t >> 24);
}

#if defined(__x86_64__) && defined(__GNUC__)
// x · a / 255 in 16-bit lanes, rounded as byteMul rounds.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i scaled(__m256i x, __m256i a16) {
  const __m256i t = _mm256_mullo_epi16(x, a16);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

// The blend below of eight pixels, for processors with AVX2: the same arithmetic in lanes
// twice as wide. Each 128-bit half holds four pixels' channels, as the SSE2 loop does.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i blendedEight(const std::uint32_t* p,
                                                                        const std::uint8_t* a,
                                                                        __m256i colour) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(255);
  // The coverage of pixels 0, 1 | 4, 5 and of 2, 3 | 6, 7 in every channel's word, matching
  // the pixels that unpacking the low and high bytes of each half brings out.
  const __m256i toLow = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4,
                                         -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i toHigh = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6,
                                          -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  std::int64_t eight;
  std::memcpy(&eight, a, 8);
  const __m256i cover = _mm256_set1_epi64x(eight);
  const __m256i low = _mm256_shuffle_epi8(cover, toLow);
  const __m256i high = _mm256_shuffle_epi8(cover, toHigh);
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i dLow = _mm256_unpacklo_epi8(d, zero);
  const __m256i dHigh = _mm256_unpackhi_epi8(d, zero);
  const __m256i outLow =
      _mm256_add_epi16(scaled(colour, low), scaled(dLow, _mm256_sub_epi16(full, low)));
  const __m256i outHigh =
      _mm256_add_epi16(scaled(colour, high), scaled(dHigh, _mm256_sub_epi16(full, high)));
  return _mm256_packus_epi16(outLow, outHigh);
}

// Blends n >= 8 pixels eight at a time. The last eight, which may overlap the eight before,
// are worked out from the pixels as they were and stored last: a pixel blended twice takes
// the same value both times, and no piece's end is left to a pixel-by-pixel loop.
[[gnu::target("avx2")]] void blendRowWide(std::uint32_t* p, const std::uint8_t* a, std::size_t n,
                                          std::uint32_t c) {
  const __m256i colour = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(c)), _mm256_setzero_si256());
  const __m256i last = blendedEight(p + n - 8, a + n - 8, colour);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), blendedEight(p + i, a + i, colour));
  }
  if (n % 8 != 0) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 8), last);
}

// Asked once: the blend runs for every row piece of every pass.
const bool wideBlend = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

#if defined(__SSE2__)
// Four pixels blended with the colour (its channels in 16-bit lanes) at their coverages.
inline __m128i blendedFour(const std::uint32_t* p, const std::uint8_t* a, __m128i colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(0x80);
  // x · a / 255 in 16-bit lanes, rounded as byteMul rounds.
  auto scaled = [&half](__m128i x, __m128i a16) {
    const __m128i t = _mm_mullo_epi16(x, a16);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
  };
  std::int32_t four;
  std::memcpy(&four, a, 4);
  const __m128i cover =
      _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero));  // a0 a0 … a3 a3
  const __m128i low = _mm_unpacklo_epi32(cover, cover);                      // a0 ×4, a1 ×4
  const __m128i high = _mm_unpackhi_epi32(cover, cover);                     // a2 ×4, a3 ×4
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i dLow = _mm_unpacklo_epi8(d, zero);
  const __m128i dHigh = _mm_unpackhi_epi8(d, zero);
  const __m128i outLow = _mm_add_epi16(scaled(colour, low), scaled(dLow, _mm_sub_epi16(full, low)));
  const __m128i outHigh =
      _mm_add_epi16(scaled(colour, high), scaled(dHigh, _mm_sub_epi16(full, high)));
  return _mm_packus_epi16(outLow, outHigh);
}
#endif

// Blends n pixels with the colour at their coverages, eight or four at a time where the
// processor can. At 255 the blend gives the colour, at 0 the pixel, as a fill and a gap would.
// Most pieces of a row are short: their ends are blocks that overlap the blocks before, worked
// out from the pixels as they were.
void blendRow(std::uint32_t* p, const std::uint8_t* a, std::size_t n, std::uint32_t c) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wideBlend && n >= 8) {
    blendRowWide(p, a, n, c);
    return;
  }
#endif
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(c)), _mm_setzero_si128());
    const __m128i last = blendedFour(p + n - 4, a + n - 4, colour);
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), blendedFour(p + i, a + i, colour));
    }
    if (n % 4 != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), last);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) p[i] = byteMul(c, a[i]) + byteMul(p[i], 255u - a[i]);
}

std::vector<int> colourRoles(const std::vector<TextRun>& runs, std::vector<Colour>* colours) {
  std::vector<int> roles;
  std::vector<Colour> seen;
  for (const TextRun& run : runs) {
    const auto it = std::find(seen.begin(), seen.end(), run.colour);
    roles.push_back(int(it - seen.begin()));
    if (it == seen.end()) seen.push_back(run.colour);
  }
  if (colours) *colours = std::move(seen);
  return roles;
}

QGlyphRun glyphRun(const TextRun& run) {
  QGlyphRun result;
  result.setRawFont(run.font);
  result.setGlyphIndexes(run.glyphs);
  result.setPositions(run.positions);
  return result;
}

// The run in pieces whose boxes do not meet, each piece in the order of its glyphs. Qt's
// rasterizer keeps the cells of each row of an outline in a list that it walks for every edge,
// so that one outline across a whole line costs about the square of its glyphs. Glyphs whose
// boxes do not meet share no pixel: filled one piece at a time, they cover every pixel as one
// fill of them all does.
std::vector<TextRun> apart(const TextRun& run) {
  const std::size_t n = run.boxes.size();
  if (n < 2 || run.ends.size() != n || run.ends.back() != run.glyphs.size()) return {run};
  std::vector<std::size_t> group(n);
  for (std::size_t i = 0; i < n; ++i) group[i] = i;
  const auto root = [&group](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (run.boxes[i].intersects(run.boxes[j])) group[root(i)] = root(j);
    }
  }
  std::vector<TextRun> pieces;
  std::vector<std::size_t> pieceOf(n, n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t& piece = pieceOf[root(i)];
    if (piece == n) {
      piece = pieces.size();
      pieces.push_back(TextRun{run.colour, run.font, {}, {}, QRect(), {}, {}});
    }
    const qsizetype from = i == 0 ? 0 : run.ends[i - 1];
    pieces[piece].glyphs += run.glyphs.mid(from, run.ends[i] - from);
    pieces[piece].positions += run.positions.mid(from, run.ends[i] - from);
  }
  return pieces;
}

// Colours and a background that tell apart every way of blending wrongly.
constexpr Colour kTestColours[] = {rgb(200, 100, 50), rgb(60, 130, 240), rgb(250, 240, 120),
                                   rgb(90, 20, 160)};

std::uint32_t testPixel(int x, int y) {
  return 0xFF000000u | ((std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 2246822519u) >> 8);
}

}  // namespace

// A picture in the image's own coordinates, of which only the rows of one area are used: Qt
// flattens an outline where it is drawn, so that glyphs filled anywhere else may differ from
// its drawing at a few edge pixels. Only the boxes of the runs are read. A black picture is
// fresh memory, of which the rows above the area are never touched, and so never mapped; each
// box is cleared before its fill, for Qt's cached glyphs, which it blends as over an opaque
// screen. A zeroed one, for outlines alone, lies on memory kept from saying to saying that
// holds only the area's rows: Qt fills within each box alone, and the box is put back to zero
// as it is read, so that no pass clears it and no page is mapped anew.
class PictureAt {
 public:
  // Black, in memory of its own.
  explicit PictureAt(const QRect& area)
      : width_(area.right() + 1),
        owned_(static_cast<std::uint32_t*>(
                   std::malloc(std::size_t(width_) * std::size_t(area.bottom() + 1) * 4)),
               &std::free),
        rows_(owned_.get()) {
    if (rows_) image(area);
  }
  // Whether a zeroed picture of the area is small enough to keep: a huge font's is made anew,
  // black, as it would be if it came once.
  static bool keeps(const QRect& area) {
    constexpr std::int64_t kKeptPixels = std::int64_t(1) << 21;
    return std::int64_t(area.right() + 1 + kGuard) * (area.height() + 2 * kGuard) <= kKeptPixels;
  }
  // Zeroed, on kept memory, all zero, made to hold the area's rows and the guard round it.
  PictureAt(const QRect& area, std::vector<std::uint32_t>& kept)
      : width_(area.right() + 1 + kGuard), owned_(nullptr, &std::free), zeroed_(true) {
    const int top = std::max(0, area.top() - kGuard);
    const int bottom = area.bottom() + kGuard;
    const std::size_t n = std::size_t(width_) * std::size_t(bottom - top + 1);
    if (kept.size() < n) kept.resize(n);
    // Row 0 of the picture lies where row top would be, were the memory's rows above it
    // there: Qt is clipped to the guard round each box, and never reaches them.
    rows_ = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uintptr_t>(kept.data()) -
                                             std::uintptr_t(top) * std::uintptr_t(width_) * 4);
    image_ = QImage(reinterpret_cast<uchar*>(rows_), width_, bottom + 1, qsizetype(width_) * 4,
                    QImage::Format_RGB32);
  }
  // Where Qt may write when it fills the box on a zeroed picture: a little more than the box,
  // so that outlines whose control points stand out of it are filled without clipping.
  QRect guarded(const QRect& box) const {
    return box.adjusted(-kGuard, -kGuard, kGuard, kGuard) & image_.rect();
  }
  // Puts back to zero what Qt may have written round the box.
  void zeroRound(const QRect& box) {
    const QRect g = guarded(box);
    for (int y = g.top(); y <= g.bottom(); ++y) {
      std::uint32_t* p = row(y);
      if (y < box.top() || y > box.bottom()) {
        std::memset(p + g.left(), 0, std::size_t(g.width()) * 4);
        continue;
      }
      std::memset(p + g.left(), 0, std::size_t(box.left() - g.left()) * 4);
      std::memset(p + box.right() + 1, 0, std::size_t(g.right() - box.right()) * 4);
    }
  }
  bool isNull() const { return image_.isNull(); }
  bool zeroed() const { return zeroed_; }
  QImage& image() { return image_; }
  std::uint32_t* row(int y) { return rows_ + std::ptrdiff_t(y) * width_; }

 private:
  static constexpr int kGuard = 4;
  void image(const QRect& area) {
    image_ = QImage(reinterpret_cast<uchar*>(rows_), width_, area.bottom() + 1,
                    qsizetype(width_) * 4, QImage::Format_RGB32);
  }
  int width_;
  std::unique_ptr<std::uint32_t, decltype(&std::free)> owned_;
  std::uint32_t* rows_ = nullptr;
  bool zeroed_ = false;
  QImage image_;
};

bool GlyphMasks::sameGlyphs(const std::vector<TextRun>& runs, QPoint& offset) const {
  if (runs.size() != runs_.size() || colourRoles(runs, nullptr) != roles_) return false;
  std::optional<QPointF> shift;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TextRun& now = runs[i];
    const TextRun& kept = runs_[i];
    if (now.font != kept.font || now.glyphs != kept.glyphs ||
        now.positions.size() != kept.positions.size())
      return false;
    for (qsizetype j = 0; j < now.positions.size(); ++j) {
      if (!shift) {
        const QPointF d = now.positions[j] - kept.positions[j];
        constexpr double kFar = 1 << 28;
        if (d.x() != std::floor(d.x()) || d.y() != std::floor(d.y()) || std::abs(d.x()) > kFar ||
            std::abs(d.y()) > kFar)
          return false;
        shift = d;
      }
      if (now.positions[j] != kept.positions[j] + *shift) return false;
    }
  }
  offset = shift ? QPoint(int(shift->x()), int(shift->y())) : QPoint();
  return true;
}

bool GlyphMasks::reportPieces(const std::vector<TextRun>& runs) {
  return std::none_of(runs.begin(), runs.end(),
                      [](const TextRun& run) { return fromQtsCache(run.font); });
}

bool GlyphMasks::draw(const std::vector<TextRun>& runs, std::uint32_t* bits, std::ptrdiff_t stride,
                      QSize size, ChangedArea* changed) {
  if (broken_ || runs.empty()) return false;
  QPoint offset;
  if (runs_.empty() || !sameGlyphs(runs, offset)) {
    offset = QPoint();
    runs_ = runs;
    roles_ = colourRoles(runs, nullptr);
    std::int64_t area = 0;
    for (const TextRun& run : runs) area += std::int64_t(run.ink.width()) * run.ink.height();
    usable_ = area <= kMaskPixels && build(runs, size);
    if (!usable_) {
      rows_.clear();
      written_.clear();
      coverage_.clear();
    }
  }
  if (!usable_) return false;
  // What was left out must stay off the image.
  const QRect image(QPoint(0, 0), size);
  for (const TextRun& run : runs) {
    const QRect shown = run.ink & image;
    if (!shown.isEmpty() && !reach_.translated(offset).contains(shown)) return false;
  }
  std::vector<Colour> colours;
  colourRoles(runs, &colours);
  std::vector<std::uint32_t> pixels;
  for (Colour c : colours) pixels.push_back(toImagePixel(c));
  if (changed && written_.empty()) joinWritten();
  blend(bits, stride, size, offset, pixels, changed);
  return true;
}

bool GlyphMasks::build(const std::vector<TextRun>& runs, QSize size) {
  rows_.clear();
  written_.clear();
  coverage_.clear();
  // What lies left of or above the image stays off it in passes moved up or left, and so does
  // what lies far beyond it: both are left out, and draw refuses offsets that would bring
  // them in.
  reach_ = QRect();
  for (const TextRun& run : runs) reach_ |= run.ink;
  reach_ &= QRect(0, 0, size.width() + kBeyond, size.height() + kBeyond);
  if (reach_.isEmpty()) return true;
  // Outlines alone are filled on the kept zeroed memory; Qt's cached glyphs on black.
  const bool zeroed = PictureAt::keeps(reach_) &&
                      std::none_of(runs.begin(), runs.end(),
                                   [](const TextRun& run) { return fromQtsCache(run.font); });
  std::optional<PictureAt> made;
  if (zeroed) {
    made.emplace(reach_, zeroed_);
  } else {
    made.emplace(reach_);
  }
  PictureAt& picture = *made;
  if (picture.isNull()) return false;
  // Each run is drawn as Qt draws it: one fill of outlines, or its cached glyphs in layers.
  std::vector<Cover> covers;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const QRect box = runs[i].ink & reach_;
    if (fromQtsCache(runs[i].font)) {
      if (!layers(picture, runs[i], box, roles_[i], covers)) return false;
      continue;
    }
    covers.emplace_back();
    covers.back().role = roles_[i];
    if (!cover(picture, runs[i], box, covers.back())) return false;
  }
  // A pixel that a later layer covers in full takes its colour whatever the layers before it
  // left there: those leave it alone.
  std::vector<std::uint8_t> covered(std::size_t(reach_.width()) * std::size_t(reach_.height()));
  for (std::size_t i = covers.size(); i-- > 0;) {
    Cover& c = covers[i];
    for (int y = c.box.top(); y <= c.box.bottom(); ++y) {
      std::uint8_t* a = c.alpha.data() + std::ptrdiff_t(y - c.box.top()) * c.box.width();
      std::uint8_t* under = covered.data() + std::ptrdiff_t(y - reach_.top()) * reach_.width() +
                            (c.box.left() - reach_.left());
      const int w = c.box.width();
      int x = 0;
#if defined(__SSE2__)
      const __m128i opaque = _mm_set1_epi8(char(0xFF));
      for (; x + 16 <= w; x += 16) {
        auto* av = reinterpret_cast<__m128i*>(a + x);
        auto* uv = reinterpret_cast<__m128i*>(under + x);
        const __m128i cover = _mm_loadu_si128(av);
        const __m128i below = _mm_loadu_si128(uv);
        _mm_storeu_si128(av, _mm_andnot_si128(below, cover));
        _mm_storeu_si128(uv, _mm_or_si128(below, _mm_cmpeq_epi8(cover, opaque)));
      }
#endif
      for (; x < w; ++x) {
        const std::uint8_t full = a[x] == 255 ? 0xFF : 0;
        a[x] &= std::uint8_t(~under[x]);
        under[x] |= full;
      }
    }
  }
  for (const Cover& c : covers) addLayer(c.role, c);
  // Row by row, each row's pieces in the order of the runs: the runs that meet on a row then
  // blend it while it is in the cache, and every pixel still takes them in their order.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const Row& a, const Row& b) { return a.y < b.y; });
  if (proven_) return true;
  // The first masks are checked against Qt's own drawing, in colours and over a background
  // that show any other way of blending; if they differ, Qt draws all text from then on.
  // The check draws all over the area: not on the kept memory, which must stay zero.
  if (picture.zeroed()) {
    PictureAt byQt(reach_);
    proven_ = !byQt.isNull() && blendsAsQt(runs, byQt);
  } else {
    proven_ = blendsAsQt(runs, picture);
  }
  broken_ = !proven_;
  return proven_;
}

namespace {

void clear(PictureAt& picture, const QRect& box) {
  for (int y = box.top(); y <= box.bottom(); ++y) {
    fillPixels(picture.row(y) + box.left(), std::size_t(box.width()), 0xFF000000u);
  }
}

// The coverage of what was drawn in white within the box, a row of box.width() bytes for each
// of its rows. On zero Qt's blend gives the coverage in every channel and in alpha; the box
// is put back to zero as it is read.
bool readZeroedCoverage(PictureAt& picture, const QRect& box, std::uint8_t* a) {
  const int w = box.width();
  for (int y = box.top(); y <= box.bottom(); ++y, a += w) {
    std::uint32_t* p = picture.row(y) + box.left();
    // Anything but grey in every byte (smoothing per subpixel) is not a coverage this blend
    // knows.
    std::uint32_t other = 0;
    int x = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    __m128i others = zero;
    for (; x + 4 <= w; x += 4) {
      auto* at = reinterpret_cast<__m128i*>(p + x);
      const __m128i v = _mm_loadu_si128(at);
      const __m128i g = _mm_and_si128(v, low);
      const __m128i grey = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 24)),
                                        _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(g, 16)));
      others = _mm_or_si128(others, _mm_xor_si128(v, grey));
      _mm_storeu_si128(at, zero);
      const __m128i words = _mm_packs_epi32(g, g);
      const std::int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
      std::memcpy(a + x, &four, 4);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(others, zero)) != 0xFFFF) return false;
#endif
    for (; x < w; ++x) {
      const std::uint32_t v = p[x];
      other |= v ^ ((v & 0xFFu) * 0x01010101u);
      a[x] = std::uint8_t(v);
      p[x] = 0;
    }
    if (other != 0) return false;
  }
  return true;
}

// The coverage of what was drawn in white on black within the box, a row of box.width() bytes
// for each of its rows.
bool readCoverage(PictureAt& picture, const QRect& box, std::uint8_t* a) {
  if (picture.zeroed()) return readZeroedCoverage(picture, box, a);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const std::uint32_t* p = picture.row(y) + box.left();
    // White on black gives the coverage in every channel; anything else (smoothing per
    // subpixel) is not a coverage this blend knows.
    std::uint32_t other = 0;
    const int w = box.width();
    int x = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    __m128i others = _mm_setzero_si128();
    for (; x + 4 <= w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      const __m128i g = _mm_and_si128(v, low);
      const __m128i grey = _mm_or_si128(_mm_or_si128(g, alpha),
                                        _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(g, 16)));
      others = _mm_or_si128(others, _mm_xor_si128(v, grey));
      const __m128i words = _mm_packs_epi32(g, g);
      const std::int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
      std::memcpy(a + x, &four, 4);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(others, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
    for (; x < w; ++x) {
      const std::uint32_t v = p[x];
      other |= v ^ (0xFF000000u | (v & 0xFFu) * 0x010101u);
      a[x] = std::uint8_t(v);
    }
    if (other != 0) return false;
    a += box.width();
  }
  return true;
}

}  // namespace

bool GlyphMasks::cover(PictureAt& picture, const TextRun& run, const QRect& box, Cover& out) {
  out.box = box;
  if (box.isEmpty()) return true;
  if (!picture.zeroed()) clear(picture, box);
  {
    QPainter painter(&picture.image());
    painter.setRenderHint(QPainter::Antialiasing, false);
    // On zero nothing but the box and its guard may be written: they alone are put back.
    if (picture.zeroed()) painter.setClipRect(picture.guarded(box));
    painter.setPen(Qt::white);
    for (const TextRun& piece : apart(run)) painter.drawGlyphRun(QPointF(0, 0), glyphRun(piece));
  }
  out.alpha.resize(std::size_t(box.width()) * std::size_t(box.height()));
  if (picture.zeroed()) picture.zeroRound(box);
  if (readCoverage(picture, box, out.alpha.data())) return true;
  // A read that stopped halfway leaves the rest of the box as Qt drew it.
  if (picture.zeroed()) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
      std::memset(picture.row(y) + box.left(), 0, std::size_t(box.width()) * 4);
    }
  }
  return false;
}

bool GlyphMasks::layers(PictureAt& picture, const TextRun& run, const QRect& box, int role,
                        std::vector<Cover>& out) {
  if (box.isEmpty()) return true;
  // Every glyph with the box of the text it came with, which holds every pixel it paints.
  struct Glyph {
    qsizetype index;
    QRect box;
    int draw = 0;
    bool meets = false;  // its box meets another glyph's
    int layer = 0;
    std::vector<std::uint8_t> alpha;
  };
  std::vector<Glyph> glyphs;
  std::int64_t pixels = 0;
  const bool boxed = !run.boxes.empty() && run.ends.size() == run.boxes.size() &&
                     run.ends.back() == run.glyphs.size();
  for (qsizetype i = 0, text = 0; i < run.glyphs.size(); ++i) {
    while (boxed && run.ends[std::size_t(text)] <= i) ++text;
    const QRect b = boxed ? run.boxes[std::size_t(text)] & box : box;
    if (b.isEmpty()) continue;
    glyphs.push_back({i, b, 0, false, 0, {}});
    pixels += std::int64_t(b.width()) * b.height();
  }
  // Many glyphs in one place (a hostile font size puts every character there): drawn by Qt.
  if (pixels > kMaskPixels) return false;
  // Glyphs whose boxes do not meet share no pixel: they are drawn together, each glyph in the
  // first drawing that holds none whose box meets its own.
  int draws = 1;
  std::vector<char> taken;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    taken.assign(std::size_t(draws) + 1, 0);
    for (std::size_t j = 0; j < i; ++j) {
      if (glyphs[j].box.intersects(glyphs[i].box)) {
        taken[std::size_t(glyphs[j].draw)] = 1;
        glyphs[i].meets = glyphs[j].meets = true;
      }
    }
    while (taken[std::size_t(glyphs[i].draw)]) ++glyphs[i].draw;
    draws = std::max(draws, glyphs[i].draw + 1);
  }
  if (draws == 1) {
    // No two glyphs share a pixel: the whole run is one layer.
    out.emplace_back();
    out.back().role = role;
    return cover(picture, run, box, out.back());
  }
  {
    QPainter painter(&picture.image());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::white);
    for (int d = 0; d < draws; ++d) {
      QList<quint32> ids;
      QList<QPointF> positions;
      for (const Glyph& g : glyphs) {
        if (g.draw != d) continue;
        clear(picture, g.box);
        ids.push_back(run.glyphs[g.index]);
        positions.push_back(run.positions[g.index]);
      }
      painter.drawGlyphRun(QPointF(0, 0),
                           glyphRun(TextRun{run.colour, run.font, ids, positions, {}, {}, {}}));
      for (Glyph& g : glyphs) {
        if (g.draw != d) continue;
        g.alpha.resize(std::size_t(g.box.width()) * std::size_t(g.box.height()));
        if (!readCoverage(picture, g.box, g.alpha.data())) return false;
      }
    }
  }
  // Each glyph one layer above the highest of the earlier glyphs that share a pixel with it:
  // every pixel takes its glyphs in their order, as Qt blends them. A pixel of the map holds
  // one more than the highest layer that covers it.
  std::vector<std::uint8_t> above(std::size_t(box.width()) * std::size_t(box.height()));
  std::vector<QRect> layerBox(1);
  for (Glyph& g : glyphs) {
    if (g.meets) {
      const int w = g.box.width();
      const auto mapRow = [&](int y) {
        return above.data() + std::ptrdiff_t(y - box.top()) * box.width() +
               (g.box.left() - box.left());
      };
      std::uint8_t highest = 0;
      for (int y = 0; y < g.box.height(); ++y) {
        const std::uint8_t* a = g.alpha.data() + std::ptrdiff_t(y) * w;
        const std::uint8_t* u = mapRow(g.box.top() + y);
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        __m128i most = zero;
        for (; x + 16 <= w; x += 16) {
          const __m128i gap =
              _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)), zero);
          most = _mm_max_epu8(
              most,
              _mm_andnot_si128(gap, _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x))));
        }
        alignas(16) std::uint8_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), most);
        for (std::uint8_t v : lanes) highest = std::max(highest, v);
#endif
        for (; x < w; ++x) {
          if (a[x] != 0) highest = std::max(highest, u[x]);
        }
      }
      // More layers than a byte counts only where a hostile size stacks the glyphs.
      if (highest == 0xFF) return false;
      g.layer = highest;
      const std::uint8_t mark = std::uint8_t(highest + 1);
      for (int y = 0; y < g.box.height(); ++y) {
        const std::uint8_t* a = g.alpha.data() + std::ptrdiff_t(y) * w;
        std::uint8_t* u = mapRow(g.box.top() + y);
        for (int x = 0; x < w; ++x) u[x] = a[x] != 0 ? mark : u[x];
      }
    }
    if (std::size_t(g.layer) >= layerBox.size()) layerBox.resize(std::size_t(g.layer) + 1);
    layerBox[std::size_t(g.layer)] |= g.box;
  }
  const std::size_t first = out.size();
  out.resize(first + layerBox.size());
  for (std::size_t l = 0; l < layerBox.size(); ++l) {
    Cover& c = out[first + l];
    c.box = layerBox[l];
    c.role = role;
    c.alpha.assign(std::size_t(c.box.width()) * std::size_t(c.box.height()), 0);
  }
  // The glyphs of one layer share no pixel: each puts in its own.
  for (const Glyph& g : glyphs) {
    Cover& c = out[first + std::size_t(g.layer)];
    const int w = g.box.width();
    for (int y = 0; y < g.box.height(); ++y) {
      const std::uint8_t* a = g.alpha.data() + std::ptrdiff_t(y) * w;
      std::uint8_t* to = c.alpha.data() +
                         std::ptrdiff_t(g.box.top() + y - c.box.top()) * c.box.width() +
                         (g.box.left() - c.box.left());
      for (int x = 0; x < w; ++x) to[x] |= a[x];
    }
  }
  return true;
}

void GlyphMasks::addLayer(int role, const Cover& c) {
  // Runs of full coverage this long are filled; shorter ones, and gaps this short, are blended
  // with the edges round them (a blend at 255 gives the colour, at 0 the pixel as it was), so
  // that the blend works on whole blocks of pixels rather than on a few at a time.
  constexpr int kFillAtLeast = 16;
  constexpr int kGapAtLeast = 8;
  const int w = c.box.width();
  for (int y = c.box.top(); y <= c.box.bottom(); ++y) {
    const std::uint8_t* a = c.alpha.data() + std::ptrdiff_t(y - c.box.top()) * w;
    const auto runOf = [a, w](int x, std::uint8_t v) {
      int end = x;
#if defined(__SSE2__)
      const __m128i same = _mm_set1_epi8(char(v));
      for (; end + 16 <= w; end += 16) {
        const int hits = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + end)), same));
        if (hits != 0xFFFF) return end + __builtin_ctz(~unsigned(hits)) - x;
      }
#endif
      while (end < w && a[end] == v) ++end;
      return end - x;
    };
    for (int x = 0; x < w;) {
      if (a[x] == 0) {
        x += runOf(x, 0);
        continue;
      }
      if (a[x] == 255) {
        const int n = runOf(x, 255);
        if (n >= kFillAtLeast) {
          rows_.push_back({y, c.box.left() + x, n, role, kFull});
          x += n;
          continue;
        }
      }
      // A blended piece, up to the next long gap or long run of full coverage.
      const int first = x;
      int last = x;
      while (x < w) {
        if (a[x] == 0) {
          const int n = runOf(x, 0);
          if (n >= kGapAtLeast || x + n == w) break;
          x += n;
        } else if (a[x] == 255) {
          const int n = runOf(x, 255);
          if (n >= kFillAtLeast) break;
          x += n;
          last = x - 1;
        } else {
          last = x++;
        }
      }
      rows_.push_back({y, c.box.left() + first, last - first + 1, role, coverage_.size()});
      coverage_.insert(coverage_.end(), a + first, a + last + 1);
      x = last + 1;
    }
  }
}

void GlyphMasks::joinWritten() {
  std::vector<std::pair<int, int>> pieces;  // of one row: first column, one past the last
  for (std::size_t i = 0; i < rows_.size();) {
    const int y = rows_[i].y;
    pieces.clear();
    for (; i < rows_.size() && rows_[i].y == y; ++i) {
      pieces.emplace_back(rows_[i].x, rows_[i].x + rows_[i].count);
    }
    std::sort(pieces.begin(), pieces.end());
    std::pair<int, int> joined = pieces.front();
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      if (pieces[k].first <= joined.second) {
        joined.second = std::max(joined.second, pieces[k].second);
        continue;
      }
      written_.push_back({y, joined.first, joined.second - joined.first});
      joined = pieces[k];
    }
    written_.push_back({y, joined.first, joined.second - joined.first});
  }
}

bool GlyphMasks::blendsAsQt(const std::vector<TextRun>& runs, PictureAt& byQt) const {
  QImage byMasks(reach_.size(), QImage::Format_RGB32);
  for (int y = reach_.top(); y <= reach_.bottom(); ++y) {
    auto* masks = reinterpret_cast<std::uint32_t*>(byMasks.scanLine(y - reach_.top()));
    std::uint32_t* qt = byQt.row(y) + reach_.left();
    for (int x = 0; x < reach_.width(); ++x) masks[x] = qt[x] = testPixel(reach_.left() + x, y);
  }
  std::vector<std::uint32_t> pixels;
  {
    QPainter painter(&byQt.image());
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Colour c = kTestColours[std::size_t(roles_[i]) % std::size(kTestColours)];
      if (std::size_t(roles_[i]) == pixels.size()) pixels.push_back(toImagePixel(c));
      painter.setPen(toQColor(c));
      painter.drawGlyphRun(QPointF(0, 0), glyphRun(runs[i]));
    }
  }
  blend(reinterpret_cast<std::uint32_t*>(byMasks.bits()), byMasks.bytesPerLine() / 4,
        byMasks.size(), -reach_.topLeft(), pixels);
  for (int y = reach_.top(); y <= reach_.bottom(); ++y) {
    if (std::memcmp(byMasks.constScanLine(y - reach_.top()), byQt.row(y) + reach_.left(),
                    std::size_t(reach_.width()) * 4) != 0)
      return false;
  }
  return true;
}

void GlyphMasks::blend(std::uint32_t* bits, std::ptrdiff_t stride, QSize size, QPoint offset,
                       const std::vector<std::uint32_t>& rolePixels, ChangedArea* changed) const {
  // The pieces ahead are asked for while these blend, so that the walk down the rows does not
  // wait for every new line of pixels.
  constexpr std::size_t kPiecesAhead = 32;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    if (r + kPiecesAhead < rows_.size()) {
      const Row& next = rows_[r + kPiecesAhead];
      const int ny = std::clamp(next.y + offset.y(), 0, size.height() - 1);
      const int nx = std::clamp(next.x + offset.x(), 0, size.width() - 1);
      __builtin_prefetch(bits + std::ptrdiff_t(ny) * stride + nx, 1);
    }
    const int y = row.y + offset.y();
    if (y < 0 || y >= size.height()) continue;
    const int x0 = row.x + offset.x();
    const int from = std::max(0, -x0);
    const int to = std::min(row.count, size.width() - x0);
    if (from >= to) continue;
    const std::uint32_t c = rolePixels[std::size_t(row.role)];
    std::uint32_t* p = bits + std::ptrdiff_t(y) * stride + x0;
    if (row.offset == kFull) {
      fillPixels(p + from, std::size_t(to - from), c);
      continue;
    }
    blendRow(p + from, coverage_.data() + row.offset + from, std::size_t(to - from), c);
  }
  if (!changed) return;
  for (const Written& w : written_) {
    const int y = w.y + offset.y();
    if (y < 0 || y >= size.height()) continue;
    const int from = std::max(0, w.x + offset.x());
    const int to = std::min(w.x + offset.x() + w.count, size.width());
    if (from < to) changed->addPiece(y, from, to - 1);
  }
}

}  // namespace tolvani
