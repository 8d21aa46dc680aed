/*
 * Checks wick_json_number bit for bit against the C library's strtod and strtof. Each text goes
 * through read_double or read_float, which ask for 53 or 24 bits of precision, and expect_double
 * or expect_float compares the result with the library's; where the library gives infinity, the
 * converter must refuse. The tests feed fixed edge cases, very long digit strings, and texts from
 * fixed-seed generators, many of them at or near halfway points, where rounding is easiest to get
 * wrong.
 */
#include "kit/ui/wick_json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

// glibc's strtod and strtof round correctly, so they are the oracle.
namespace {

bool read_double(const std::string &s, double *out) { return wick_json_number(s.data(), s.size(), 53, out); }

bool read_float(const std::string &s, float *out) {
  double d;
  // The converter rounds to 24 bits itself and hands the result back in a double, so the cast
  // below must not round again; converting at 53 bits and then casting would round twice.
  bool ok = wick_json_number(s.data(), s.size(), 24, &d);
  *out = (float)d;
  return ok;
}

void expect_double(const std::string &s) {
  double want = std::strtod(s.c_str(), nullptr), got = -1;
  // Overflow is a refusal, not an infinity: 1e309 must return false. Underflow is accepted, so
  // 1e-400 takes the path below and must give 0.
  if (std::isinf(want)) {
    EXPECT_FALSE(read_double(s, &got)) << s;
    return;
  }
  ASSERT_TRUE(read_double(s, &got)) << s;
  // Comparing bytes tells -0 from 0, which == would treat as equal.
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << s << " got " << got << " want " << want;
}

void expect_float(const std::string &s) {
  float want = std::strtof(s.c_str(), nullptr), got = -1;
  if (std::isinf(want)) {
    EXPECT_FALSE(read_float(s, &got)) << s;
    return;
  }
  ASSERT_TRUE(read_float(s, &got)) << s;
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << s << " got " << got << " want " << want;
}

void expect_both(const std::string &s) {
  expect_double(s);
  expect_float(s);
}

// The exact decimal expansion of the midpoint between x and the next value up of its type.
std::string midpoint_text(double lo, double hi) {
  long double mid = ((long double)lo + (long double)hi) / 2;  // exact: 64-bit long double mantissa
  char buf[1200];
  // %Lg drops trailing zeros, so an integer midpoint prints with no point, and values below 1e-4
  // print with an exponent. A caller that edits the text has to handle both.
  std::snprintf(buf, sizeof buf, "%.1100Lg", mid);
  return buf;
}

}  // namespace

TEST(JsonNumber, EdgeCases) {
  double d = 1;
  EXPECT_TRUE(read_double("0.1", &d));
  EXPECT_EQ(d, 0.1);
  EXPECT_TRUE(read_double("1e-400", &d));
  EXPECT_EQ(d, 0.0);
  EXPECT_FALSE(read_double("1e309", &d));
  EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(read_double("-0", &d));
  EXPECT_TRUE(std::signbit(d));
  EXPECT_TRUE(read_double("-0.000e-7", &d));
  EXPECT_TRUE(std::signbit(d) && d == 0);
  EXPECT_TRUE(read_double("1e100000000000", &d) == false);
  EXPECT_TRUE(read_double("1e-100000000000", &d) && d == 0);
  EXPECT_TRUE(read_double("0e100000000000", &d) && d == 0);
  float f = 1;
  EXPECT_FALSE(read_float("3.5e38", &f));
  EXPECT_TRUE(read_float("3.4028234e38", &f));
  EXPECT_EQ(f, FLT_MAX);
  EXPECT_FALSE(wick_json_number("1", 1, 32, &d));

  // These go straight to the converter because strtod is laxer: it skips the space in " 1" and
  // reads the 1 of "1x".
  const char *bad[] = {"", "-", "1.2.3", "1e", "1e+", "abc", "1x", "--1", " 1"};
  for (const char *b : bad) EXPECT_FALSE(read_double(b, &d)) << b;

  // 9007199254740993 is 2^53 + 1, a tie between ...992 and ...994 that goes to the even ...992.
  // The entry with a 1 far behind the point is just above that tie and goes up to ...994.
  const char *cases[] = {
      "0", "1", "-1", "123456789", "9007199254740992", "9007199254740993", "9007199254740995",
      "1e22", "1e23", "8.589973e9", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
      "2.2250738585072011e-308", "2.2250738585072014e-308", "1.7976931348623157e308",
      "1.7976931348623158e308", "1.7976931348623159e308", "179769313486231580793728971405301e276",
      "1.00000005960464477550", "1.0000000596046447755", "7.038531e-26", "1.17549435e-38",
      "1.4e-45", "7.0064923216240854e-46", "7.006492321624085e-46", "3.4028235677973366e38",
      "3.4028235677973367e38", "0.000001", "123.456e-2", "1E2", "1e+2", "-5e-1",
      "2.22507385850720113605740979670913197593481954635164564e-308",
      "0.50000000000000011102230246251565404236316680908203125",
      "9007199254740993.0000000000000000000000000000000000000000001",
      // Around the short-number paths: leading zeros, 19 and 20 digits, exponents near their edges.
      "000123.4500e-2", "0.0000000000000000000000001234", "1234567890123456789", "12345678901234567890",
      "9999999999999999999e-19", "9999999999999999999e3", "1.234567890123456789e22", "123e-22", "123e-23",
      "18446744073709551615", "0.1e1", "-0.0", "7.0e-10", "4.35679e-40",
  };
  for (const char *c : cases) expect_both(c);
}

TEST(JsonNumber, LongestDigitStringsAtTheLimbLimit) {
  // 801+ significant digits against 10^-400: the largest exact division the converter does.
  std::string tiny = "0." + std::string(399, '0') + std::string(1200, '7');
  expect_both(tiny);
  std::string near_min = "2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817996189898282347722858865463328355177969898199387398005390939063150356595155702263922908583924491051844359318028499365361525003193704576782492193656236698636584807570236802992060301213117627262958398851087913513440429521" + std::string(600, '0') + "1e-324";
  expect_double(near_min);
  // 1500 nines times 10^-1200 is about 1e300: finite as a double, but refused as a float.
  std::string huge = std::string(1500, '9') + "e-1200";
  expect_both(huge);
  std::string big = "1" + std::string(308, '0');
  expect_double(big);
  expect_double(big + "0");  // overflow
  std::string many = std::string(900, '1') + "." + std::string(900, '1');
  expect_both(many);
}

TEST(JsonNumber, RandomTextsMatchTheOracle) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 40000; ++i) {
    int digits = 1 + (int)(rng() % 30);
    std::string s = (rng() & 1) ? "-" : "";
    std::string mant;
    for (int k = 0; k < digits; ++k) mant += (char)('0' + rng() % 10);
    int point = (int)(rng() % (digits + 1));
    // With point 0 only the first digit is used; with point equal to digits there is no fraction.
    // Digits 0712 and point 2 give "07.12", so leading zeros occur too.
    s += mant.substr(0, point ? point : 1);
    if (point && point < digits) s += "." + mant.substr(point);
    int range = (i & 1) ? 700 : 90;
    int e = (int)(rng() % (2 * range + 1)) - range;
    s += "e" + std::to_string(e);
    expect_both(s);
  }
}

TEST(JsonNumber, ShortestAndMidpointsRoundToEven) {
  std::mt19937_64 rng(777);
  char buf[64];
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    x = std::fabs(x);
    // 17 significant digits identify a double uniquely, so the text must read back as x; 9 do the
    // same for the float below.
    std::snprintf(buf, sizeof buf, "%.17g", x);
    expect_double(buf);
    double up = std::nextafter(x, INFINITY);
    if (std::isfinite(up)) expect_double(midpoint_text(x, up));

    uint32_t fb = (uint32_t)rng();
    float y;
    std::memcpy(&y, &fb, sizeof y);
    if (!std::isfinite(y)) continue;
    y = std::fabs(y);
    std::snprintf(buf, sizeof buf, "%.9g", y);
    expect_float(buf);
    float yup = std::nextafter(y, INFINITY);
    if (std::isfinite(yup)) {
      std::string m = midpoint_text(y, yup);
      expect_float(m);
      // Just above and below the midpoint, where double rounding would go wrong.
      size_t e = m.find('e');
      // The added digit must land after a point, or it would make an integer about ten times
      // larger: 16777217, midway between the floats 16777216 and 16777218, becomes 16777217.1 and
      // must round up. The exponent is looked up again because this insert moves it.
      if (m.find('.') == std::string::npos) m.insert(e == std::string::npos ? m.size() : e, ".");
      e = m.find('e');
      expect_float(m.insert(e == std::string::npos ? m.size() : e, "1"));
    }
  }
}

// Up to 19 significant digits with small exponents: the common form of measured data. Texts right at,
// just below and just above a halfway point between two doubles are where a fast path rounds twice.
TEST(JsonNumber, NineteenDigitTextsAroundMidpointsMatchTheOracle) {
  std::mt19937_64 rng(4242);
  char buf[64];
  for (int i = 0; i < 30000; ++i) {
    int e10 = (int)(rng() % 40) - 20;
    double x = std::ldexp((double)(rng() >> 11), -53) * std::pow(10.0, e10);
    if (x == 0) continue;
    for (int digits : {17, 18, 19}) {
      std::snprintf(buf, sizeof buf, "%.*e", digits - 1, x);
      expect_double(buf);
    }
    // The midpoint cut to 19 significant digits, then one unit of the last digit either way.
    long double mid = ((long double)x + (long double)std::nextafter(x, INFINITY)) / 2;
    std::snprintf(buf, sizeof buf, "%.18Le", mid);
    std::string m = buf;
    size_t e = m.find('e');
    std::string mant = m.substr(0, e), exp = m.substr(e);
    expect_double(mant + exp);
    for (int step : {-1, 1}) {
      std::string t = mant;
      int k = (int)t.size() - 1;
      int carry = step;
      // Adds step to the decimal text from its last digit, skipping the point: 1.99 plus one unit
      // gives 2.00, and 2.00 minus one gives 1.99.
      while (k >= 0 && carry) {
        if (t[k] == '.') {
          --k;
          continue;
        }
        int d = t[k] - '0' + carry;
        carry = d < 0 ? -1 : (d > 9 ? 1 : 0);
        t[k] = (char)('0' + (d + 10) % 10);
        --k;
      }
      // A carry left over, as from all nines, would need another digit in front, so that text is
      // not tried.
      if (!carry) expect_double(t + exp);
    }
  }
}
