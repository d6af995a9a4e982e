#include "platform/drawing_surface.h"

#include <cstdint>
#include <limits>

namespace tolvani {

int mulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = std::int64_t(a) * b;
  std::int64_t quotient = product / c;
  const std::int64_t remainder = product % c;
  // Round half away from zero: the remainder carries the product's sign, the quotient's sign
  // is the sign of product / c.
  const std::int64_t absRemainder = remainder < 0 ? -remainder : remainder;
  const std::int64_t absDivisor = c < 0 ? -std::int64_t(c) : std::int64_t(c);
  if (2 * absRemainder >= absDivisor) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  // A result outside 32 bits is -1, like a zero divisor: the callers treat both as no size.
  if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min())
    return -1;
  return int(quotient);
}

}  // namespace tolvani
