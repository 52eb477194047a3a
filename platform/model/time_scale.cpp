#include "time_scale.h"

namespace tvx {

namespace {

// n / d rounded as asked; d > 0.
template <typename Int>
Int Divide(Int n, Int d, Rounding rounding, bool* exact) {
  Int q = n / d;  // truncated towards zero
  const Int rest = n % d;
  *exact = rest == 0;
  if (rest == 0) return q;
  switch (rounding) {
    case Rounding::kNearest: {
      const Int away = rest < 0 ? -rest : rest;
      if (away >= d - away) q += n < 0 ? -1 : 1;
      break;
    }
    case Rounding::kFloor:
      if (n < 0) --q;
      break;
    case Rounding::kCeiling:
      if (n > 0) ++q;
      break;
  }
  return q;
}

}  // namespace

Rescaled Rescale(std::int64_t value, TimeRatio ratio, Rounding rounding) {
  Rescaled r;
  if (ratio.den <= 0) {
    r.overflow = true;
    r.exact = false;
    return r;
  }
  // Most products fit 64 bits, where division is much the cheaper. A quotient that needs
  // rounding has a divisor of 2 or more, so it is at most half the product: one unit more or less
  // still fits.
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(value, ratio.num, &product)) {
    r.value = Divide<std::int64_t>(product, ratio.den, rounding, &r.exact);
    return r;
  }
  // Both factors are within 63 bits, so the product is exact in 128.
  const __int128 q = Divide<__int128>(__int128(value) * ratio.num, ratio.den, rounding, &r.exact);
  if (q > std::numeric_limits<std::int64_t>::max()) {
    r.overflow = true;
    r.value = std::numeric_limits<std::int64_t>::max();
  } else if (q < std::numeric_limits<std::int64_t>::min()) {
    r.overflow = true;
    r.value = std::numeric_limits<std::int64_t>::min();
  } else {
    r.value = std::int64_t(q);
  }
  return r;
}

}  // namespace tvx
