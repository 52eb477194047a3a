#include "time_scale.h"

namespace tvx {

Rescaled Rescale(std::int64_t value, TimeRatio ratio, Rounding rounding) {
  Rescaled r;
  if (ratio.den <= 0) {
    r.overflow = true;
    r.exact = false;
    return r;
  }
  // Both factors are within 63 bits, so the product is exact.
  const __int128 n = __int128(value) * ratio.num;
  const __int128 d = ratio.den;
  __int128 q = n / d;  // truncated towards zero
  const __int128 rest = n % d;
  r.exact = rest == 0;
  if (!r.exact) {
    switch (rounding) {
      case Rounding::kNearest:
        if (2 * (rest < 0 ? -rest : rest) >= d) q += n < 0 ? -1 : 1;
        break;
      case Rounding::kFloor:
        if (n < 0) --q;
        break;
      case Rounding::kCeiling:
        if (n > 0) ++q;
        break;
    }
  }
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
