// The loops over one row of 32-bit pixels that every fill, fade and compare runs: vectorised
// with SSE2 where the machine has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvani {

// A walk down a column meets a new page on every row, and the page walks rather than the
// pixels set its pace: asking for the rows ahead lets the walks overlap.
constexpr int kRowsAhead = 16;

// The first and last pixel of a row that differ from pixel, or {-1, -1}.
struct Span {
  std::ptrdiff_t first = -1, last = -1;
  bool empty() const { return first < 0; }
};

static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "wmemset fills 32-bit pixels");

// glibc's wmemset is the vectorised fill of 32-bit values; a plain loop is not vectorised at -O2.
inline void fillPixels(std::uint32_t* p, std::size_t n, std::uint32_t pixel) {
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) p[i] = pixel;
    return;
  }
  std::wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(pixel), n);
}

inline Span differing(const std::uint32_t* p, std::size_t n, std::uint32_t pixel) {
  std::size_t i = 0;
  std::ptrdiff_t first = -1;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(int(pixel));
  for (; i + 4 <= n; i += 4) {
    const __m128i same =
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v);
    if (_mm_movemask_epi8(same) != 0xFFFF) break;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] != pixel) {
      first = std::ptrdiff_t(i);
      break;
    }
  }
  if (first < 0) return {};
  std::size_t j = n;
  while (j > std::size_t(first) && p[j - 1] == pixel) --j;
  return {first, std::ptrdiff_t(j) - 1};
}

// ANDs every pixel with mask; returns the span of the pixels that changed. Blocks that stay
// the same are not written back, so that a black screen fades without a write.
inline Span andPixels(std::uint32_t* p, std::size_t n, std::uint32_t mask) {
  Span changed;
  auto note = [&changed](std::ptrdiff_t first, std::ptrdiff_t last) {
    if (changed.first < 0) changed.first = first;
    changed.last = last;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(int(mask));
  for (; i + 4 <= n; i += 4) {
    auto* v = reinterpret_cast<__m128i*>(p + i);
    const __m128i before = _mm_loadu_si128(v);
    const __m128i after = _mm_and_si128(before, m);
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(before, after)));
    if (same == 0xF) continue;
    _mm_storeu_si128(v, after);
    const unsigned bits = unsigned(~same) & 0xFu;
    note(std::ptrdiff_t(i) + __builtin_ctz(bits), std::ptrdiff_t(i) + 31 - __builtin_clz(bits));
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t after = p[i] & mask;
    if (after == p[i]) continue;
    p[i] = after;
    note(std::ptrdiff_t(i), std::ptrdiff_t(i));
  }
  return changed;
}

}  // namespace tolvani
