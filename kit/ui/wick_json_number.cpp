// Decimal to binary for the JSON reader: correctly rounded (nearest, ties to even), subnormals included.
// A fast path takes short numbers with one exact floating-point operation; the rest goes through exact
// big-integer arithmetic on the stack, nothing allocated.
#include "kit/ui/wick_json.h"

#include "kit/ui/wick_json_internal.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Limits of the exact path, each with its reason:
//   800 digits + a sticky digit: more digits cannot change a correctly rounded result;
//   point above 330: above the double maximum (1.8e308) -> overflow;
//   point below -400: below half the least subnormal (2.5e-324) -> zero;
//   160 limbs of 32 bits: 801 digits scaled against 10^1201 need about 4,100 bits.
enum { MAX_LIMBS = 160, MAX_POINT = 330, MIN_POINT = -400, MAX_EXP_ACCUM = 100000 };

struct bigint {
  uint32_t limb[MAX_LIMBS + 1];  // little-endian
  int n;                         // limbs in use; no leading zero limbs

  void set_small(uint32_t v) {
    n = v ? 1 : 0;
    limb[0] = v;
  }
  void trim() {
    while (n > 0 && limb[n - 1] == 0) --n;
  }
  bool mul_add(uint32_t m, uint32_t a) {
    uint64_t carry = a;
    for (int i = 0; i < n; ++i) {
      uint64_t t = (uint64_t)limb[i] * m + carry;
      limb[i] = (uint32_t)t;
      carry = t >> 32;
    }
    if (carry) {
      if (n >= MAX_LIMBS) return false;
      limb[n++] = (uint32_t)carry;
    }
    return true;
  }
  bool mul_pow10(int64_t e) {
    static const uint32_t p10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    while (e > 0) {
      int step = e >= 9 ? 9 : (int)e;
      if (!mul_add(p10[step], 0)) return false;
      e -= step;
    }
    return true;
  }
  int bit_length() const {
    if (n == 0) return 0;
    return (n - 1) * 32 + (32 - __builtin_clz(limb[n - 1]));
  }
  bool bit(int i) const {
    int w = i >> 5;
    return w < n && ((limb[w] >> (i & 31)) & 1);
  }
  bool any_below(int i) const {  // any bit set below bit i
    int w = i >> 5;
    for (int k = 0; k < w && k < n; ++k)
      if (limb[k]) return true;
    return w < n && (limb[w] & ((1u << (i & 31)) - 1));
  }
  // The bits from i upwards (at most 64 of them) as a number.
  uint64_t bits_from(int i) const {
    uint64_t v = 0;
    for (int k = 63; k >= 0; --k) v = (v << 1) | (bit(i + k) ? 1 : 0);
    return v;
  }
  bool shl(int s) {
    if (n == 0 || s == 0) return true;
    int w = s >> 5, b = s & 31;
    int nn = n + w + 1;
    if (nn > MAX_LIMBS + 1) return false;
    limb[n] = 0;
    for (int i = n; i >= 0; --i) {
      uint32_t hi = limb[i] << b;
      uint32_t lo = (b && i > 0) ? limb[i - 1] >> (32 - b) : 0;
      limb[i + w] = hi | lo;
    }
    for (int i = 0; i < w; ++i) limb[i] = 0;
    n = nn;
    trim();
    return n <= MAX_LIMBS;
  }
  void shr1() {
    for (int i = 0; i < n; ++i) limb[i] = (limb[i] >> 1) | (i + 1 < n ? limb[i + 1] << 31 : 0);
    trim();
  }
};

int compare(const bigint &a, const bigint &b) {
  if (a.n != b.n) return a.n < b.n ? -1 : 1;
  for (int i = a.n - 1; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

void subtract(bigint &a, const bigint &b) {  // a -= b, a >= b
  int64_t borrow = 0;
  for (int i = 0; i < a.n; ++i) {
    int64_t t = (int64_t)a.limb[i] - (i < b.n ? b.limb[i] : 0) - borrow;
    borrow = t < 0;
    a.limb[i] = (uint32_t)(t + (borrow << 32));
  }
  a.trim();
}

bool digits_to_bigint(const wick_json_decimal &d, bigint &out) {
  out.set_small(0);
  int i = 0;
  while (i < d.count) {  // chunks of nine digits
    uint32_t chunk = 0, scale = 1;
    for (int k = 0; k < 9 && i < d.count; ++k, ++i) {
      chunk = chunk * 10 + d.digits[i];
      scale *= 10;
    }
    if (out.n == 0) {
      out.set_small(chunk);
    } else if (!out.mul_add(scale, chunk)) {
      return false;
    }
  }
  return true;
}

// Rounds the integer q * 2^-k (q below 2^63) to nearest-even given the dropped half bit and sticky.
uint64_t round_even(uint64_t q, bool half, bool sticky) { return q + (half && (sticky || (q & 1))); }

struct format {
  int bits;      // significand bits
  int min_lsb;   // exponent of the least subnormal: -1074 or -149
  double max;    // largest finite value
};

// value = digits x 10^s, exactly; false on overflow or when the limbs run out.
bool slow_path(const wick_json_decimal &d, const format &f, double *out) {
  int64_t s = d.point - d.count;
  bigint num;
  if (!digits_to_bigint(d, num)) return false;
  if (s >= 0) {
    if (!num.mul_pow10(s)) return false;
    int len = num.bit_length();
    uint64_t q;
    int e2 = 0;
    if (len <= f.bits) {
      q = num.bits_from(0);
    } else {
      int drop = len - f.bits;
      q = round_even(num.bits_from(drop), num.bit(drop - 1), num.any_below(drop - 1));
      e2 = drop;
    }
    double v = std::ldexp((double)q, e2);
    if (std::isinf(v) || v > f.max) return false;
    *out = v;
    return true;
  }
  bigint den;
  den.set_small(1);
  if (!den.mul_pow10(-s)) return false;
  // Shift the two against each other so the quotient has bits or bits + 1 bits, or fewer where the
  // result is subnormal (its last bit is never worth less than 2^min_lsb).
  int k = f.bits + den.bit_length() - num.bit_length();
  if (k > -f.min_lsb) k = -f.min_lsb;
  if (k >= 0) {
    if (!num.shl(k)) return false;
  } else if (!den.shl(-k)) {
    return false;
  }
  bigint sh = den;  // den << (bits + 1), halved each step
  if (!sh.shl(f.bits + 1)) return false;
  uint64_t q = 0;
  for (int i = f.bits + 1; i >= 0; --i) {
    if (compare(num, sh) >= 0) {
      subtract(num, sh);
      q |= 1ull << i;
    }
    sh.shr1();
  }
  // num is now the remainder.
  bool half, sticky;
  if (q >> f.bits) {  // one bit more than needed: it becomes the rounding bit
    half = q & 1;
    sticky = num.n != 0;
    q >>= 1;
    --k;
  } else {
    bigint twice = num;
    if (!twice.shl(1)) return false;
    int c = compare(twice, den);
    half = c >= 0;
    sticky = c > 0;
  }
  q = round_even(q, half, sticky);
  double v = std::ldexp((double)q, -k);
  if (std::isinf(v) || v > f.max) return false;
  *out = v;
  return true;
}

__extension__ typedef unsigned __int128 u128;

int bit_length128(u128 v) {
  uint64_t hi = (uint64_t)(v >> 64), lo = (uint64_t)v;
  return hi ? 128 - __builtin_clzll(hi) : (lo ? 64 - __builtin_clzll(lo) : 0);
}

// The same exact rounding as the slow path for up to 19 digits and |s| <= 19, where every quantity
// fits in 128 bits, so one wide division replaces the big-integer loop.
bool wide_path(uint64_t w, int64_t s, const format &f, double *out) {
  static const uint64_t p10[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                                 100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                                 1000000000000ull, 10000000000000ull, 100000000000000ull,
                                 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
                                 1000000000000000000ull, 10000000000000000000ull};
  uint64_t q;
  int e2;
  bool half, sticky;
  if (s >= 0) {
    u128 n = (u128)w * p10[s];
    int len = bit_length128(n);
    if (len <= f.bits) {
      *out = std::ldexp((double)(uint64_t)n, 0);
      return true;
    }
    int drop = len - f.bits;
    q = (uint64_t)(n >> drop);
    half = (n >> (drop - 1)) & 1;
    sticky = (n & (((u128)1 << (drop - 1)) - 1)) != 0;
    e2 = drop;
  } else {
    u128 den = p10[-s];
    int k = f.bits + bit_length128(den) - bit_length128(w);
    if (k > -f.min_lsb) k = -f.min_lsb;
    u128 num = w;
    if (k >= 0) {
      num <<= k;
    } else {
      den <<= -k;
    }
    u128 qq = num / den, r = num % den;
    q = (uint64_t)qq;
    if (q >> f.bits) {
      half = q & 1;
      sticky = r != 0;
      q >>= 1;
      --k;
    } else {
      half = 2 * r >= den;
      sticky = 2 * r > den;
    }
    e2 = -k;
  }
  q = round_even(q, half, sticky);
  double v = std::ldexp((double)q, e2);
  if (std::isinf(v) || v > f.max) return false;
  *out = v;
  return true;
}

const double k_pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool pick_format(int bits, format *f) {
  if (bits == 53) {
    *f = {53, -1074, DBL_MAX};
  } else if (bits == 24) {
    *f = {24, -149, (double)FLT_MAX};
  } else {
    return false;
  }
  return true;
}

#if LDBL_MANT_DIG == 64
// Up to 19 digits and |s| <= 27 in x87 extended precision, where w and 10^|s| are exact, so the one
// operation rounds once, to 64 bits. That rounds to the same double as the exact value unless it lies
// within one unit of a halfway point between two doubles; those few are left to the exact path.
bool extended_path(uint64_t w, int64_t s, double *out) {
  static const long double p10[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  if (s < -27 || s > 27) return false;
  long double x = (long double)w;
  long double r = s >= 0 ? x * p10[s] : x / p10[-s];
  uint64_t mantissa;  // the first 8 bytes of the x87 format, explicit leading bit included
  std::memcpy(&mantissa, &r, sizeof mantissa);
  uint64_t below = mantissa & 0x7FF;  // the 11 bits a double drops
  if (below >= 0x3FF && below <= 0x401) return false;
  *out = (double)r;
  return true;
}
#else
bool extended_path(uint64_t, int64_t, double *) { return false; }
#endif

// The value w x 10^s for w below 10^19 through the fast or the wide path. False when neither applies;
// otherwise *ok says whether the conversion succeeded (no overflow).
bool short_paths(uint64_t w, int64_t s, const format &f, double *v, bool *ok) {
  *ok = true;
  if (s >= -22 && s <= 22 && w <= (1ull << 53)) {
    double x = (double)w;
    double r = s >= 0 ? x * k_pow10[s] : x / k_pow10[-s];
    if (f.bits == 53) {
      *v = r;
      return true;
    }
    if (r >= 0x1p-126 && r <= (double)FLT_MAX) {
      uint64_t u;
      std::memcpy(&u, &r, sizeof u);
      // Rounding a double that sits exactly on a float midpoint could round twice.
      if ((u & ((1ull << 29) - 1)) != (1ull << 28)) {
        *v = (double)(float)r;
        return true;
      }
    }
  }
  if (f.bits == 53 && extended_path(w, s, v)) return true;
  if (s >= -19 && s <= 19) {
    *ok = wide_path(w, s, f, v);
    return true;
  }
  return false;
}

bool convert(const wick_json_decimal &d, const format &f, double *out) {
  double v = 0.0;
  if (d.count > 0) {
    int64_t s = d.point - d.count;
    uint64_t w = 0;
    bool ok = true;
    if (d.count <= 19) {
      for (int i = 0; i < d.count; ++i) w = w * 10 + d.digits[i];
    }
    if (!(d.count <= 19 && short_paths(w, s, f, &v, &ok))) {
      if (d.point > MAX_POINT) return false;
      if (d.point < MIN_POINT) {
        v = 0.0;
      } else if (!slow_path(d, f, &v)) {
        return false;
      }
    } else if (!ok) {
      return false;
    }
  }
  *out = d.negative ? -v : v;
  return true;
}

// Eight ASCII digits at p as their value, or -1 when any of them is not a digit.
inline int64_t eight_digits(const char *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if (((v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) !=
      0x3333333333333333ull)
    return -1;
  v -= 0x3030303030303030ull;
  if constexpr (std::endian::native != std::endian::little) v = __builtin_bswap64(v);
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return (int64_t)v;
}

// Digits from p into w (eight at a time where it can); returns the count read.
inline int read_digits(const char *p, const char *end, uint64_t *w) {
  const char *q = p;
  uint64_t v = *w;
  while (end - q >= 8) {
    int64_t e = eight_digits(q);
    if (e < 0) break;
    v = v * 100000000 + (uint64_t)e;
    q += 8;
  }
  for (; q < end && *q >= '0' && *q <= '9'; ++q) v = v * 10 + (uint64_t)(*q - '0');
  *w = v;
  return (int)(q - p);
}

// Most numbers in documents: at most 19 significant digits and a small exponent, read straight into
// w x 10^s without the decimal form. False (leaving the general path to decide) for anything else.
// Leading zeros are passed over first, so every digit counted after them is significant.
bool quick_number(const char *p, const char *end, uint64_t *w_out, int64_t *s_out, bool *neg) {
  *neg = p < end && *p == '-';
  if (*neg) ++p;
  const char *start = p;
  while (p < end && *p == '0') ++p;
  bool any = p > start;
  uint64_t w = 0;
  int sig = read_digits(p, end, &w);
  p += sig;
  any = any || sig > 0;
  int64_t frac = 0;
  if (p < end && *p == '.') {
    ++p;
    const char *f = p;
    if (sig == 0)
      while (p < end && *p == '0') ++p;
    int more = read_digits(p, end, &w);
    p += more;
    sig += more;
    frac = (int64_t)(p - f);
    any = any || frac > 0;
  }
  if (!any || sig > 19) return false;
  int64_t e = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool eneg = false;
    if (p < end && (*p == '+' || *p == '-')) eneg = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
      if (e < MAX_EXP_ACCUM) e = e * 10 + (*p - '0');
    if (eneg) e = -e;
  }
  if (p != end) return false;
  *w_out = w;
  *s_out = e - frac;
  return true;
}

}  // namespace

bool wick_json_decimal_parse(const char *text, uint64_t len, wick_json_decimal *d) {
  d->count = 0;
  d->point = 0;
  d->negative = false;
  if (!text) return false;
  const char *p = text, *end = text + len;
  if (p < end && *p == '-') {
    d->negative = true;
    ++p;
  }
  bool sticky = false;
  int ndigits = 0;  // digits seen in mantissa, zeros included
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++ndigits) {
    uint8_t v = (uint8_t)(*p - '0');
    if (d->count == 0 && v == 0) continue;  // leading zeros change nothing
    if (d->count < WICK_JSON_MAX_DIGITS)
      d->digits[d->count++] = v;
    else if (v)
      sticky = true;
    ++d->point;
  }
  if (p < end && *p == '.') {
    ++p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++ndigits) {
      uint8_t v = (uint8_t)(*p - '0');
      if (d->count == 0 && v == 0) {
        --d->point;
        continue;
      }
      if (d->count < WICK_JSON_MAX_DIGITS)
        d->digits[d->count++] = v;
      else if (v)
        sticky = true;
    }
  }
  if (ndigits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool eneg = false;
    if (p < end && (*p == '+' || *p == '-')) eneg = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return false;
    int64_t e = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
      if (e < MAX_EXP_ACCUM) e = e * 10 + (*p - '0');
    d->point += eneg ? -e : e;
  }
  if (p != end) return false;
  if (sticky) {
    d->digits[d->count++] = 1;
  } else {
    while (d->count > 0 && d->digits[d->count - 1] == 0) --d->count;
  }
  if (d->count == 0) d->point = 0;
  return true;
}

bool wick_json_number(const char *text, uint64_t len, int bits, double *out) {
  double v = 0.0;
  format f;
  bool ok = false;
  if (text && pick_format(bits, &f)) {
    uint64_t w;
    int64_t s;
    bool neg, fine = true;
    if (quick_number(text, text + len, &w, &s, &neg) && (w == 0 || short_paths(w, s, f, &v, &fine))) {
      ok = fine;
      if (w == 0) v = 0.0;
      if (neg) v = -v;
    } else {
      wick_json_decimal d;
      ok = wick_json_decimal_parse(text, len, &d) && convert(d, f, &v);
    }
  }
  if (out) *out = ok ? v : 0.0;
  return ok;
}

bool wick_json_get_double(const wick_json_value *v, double *out) {
  bool ok = v && v->type == WICK_JSON_NUMBER && v->start && wick_json_number(v->start, v->len, 53, out);
  if (!ok && out) *out = 0.0;
  return ok;
}

bool wick_json_get_float(const wick_json_value *v, float *out) {
  double d = 0.0;
  bool ok = v && v->type == WICK_JSON_NUMBER && v->start && wick_json_number(v->start, v->len, 24, &d);
  if (out) *out = ok ? (float)d : 0.0f;
  return ok;
}
