// Reading command arguments and quoting text for answers.
#include "kit/services/wick_ctl.h"

#include <gtest/gtest.h>
#include <string>

// These tests pin down how a named member of a JSON object is read as a number or as text, and how
// text is quoted for an answer. Each call gets literal input and is judged by its return value
// first, since the output means something only on success. Booleans and the words on, off and true
// count as numbers, while hex, nan, inf and broken JSON are refused.
TEST(CtlArgs, Numbers) {
  struct row {
    const char *json, *name;
    bool ok;
    double v;
  };
  const row rows[] = {
      {R"({"v":2.5})", "v", true, 2.5},
      {R"({"v":true})", "v", true, 1},
      {R"({"v":false})", "v", true, 0},
      {R"({"v":"on"})", "v", true, 1},
      {R"({"v":"off"})", "v", true, 0},
      {R"({"v":"true"})", "v", true, 1},
      {R"({"v":"-3e2"})", "v", true, -300},
      {R"({"v":"nan"})", "v", false, 0},
      {R"({"v":"0x10"})", "v", false, 0},
      {R"({"v":"inf"})", "v", false, 0},
      {R"({"v":""})", "v", false, 0},
      {R"({"v":null})", "v", false, 0},
      {R"({"v":1,"v":2})", "v", true, 1},  // only the first member counts
      {R"({"w":1})", "v", false, 0},
      {R"([1])", "v", false, 0},
      {R"({"v":1)", "v", false, 0},
  };
  for (const row &r : rows) {
    double v = -1;
    EXPECT_EQ(wick_ctl_arg_number(r.json, r.name, &v), r.ok) << r.json;
    if (r.ok) {
      EXPECT_EQ(v, r.v) << r.json;
    }
  }
}

TEST(CtlArgs, Strings) {
  // Eight bytes hold seven characters and the terminator, which is why 1234567 passes below and
  // 12345678 does not.
  char b[8];
  EXPECT_TRUE(wick_ctl_arg_string(R"({"s":"a\nb"})", "s", b, sizeof b));
  EXPECT_STREQ(b, "a\nb");
  EXPECT_TRUE(wick_ctl_arg_string(R"({"s":"abcdefghij"})", "s", b, sizeof b));
  EXPECT_STREQ(b, "abcdefg");  // cut to fit
  EXPECT_TRUE(wick_ctl_arg_string(R"({"s":1234567})", "s", b, sizeof b));
  EXPECT_STREQ(b, "1234567");
  EXPECT_FALSE(wick_ctl_arg_string(R"({"s":12345678})", "s", b, sizeof b));  // a number is never cut
  EXPECT_TRUE(wick_ctl_arg_string(R"({"s":false})", "s", b, sizeof b));
  EXPECT_STREQ(b, "false");
  EXPECT_FALSE(wick_ctl_arg_string(R"({"s":{}})", "s", b, sizeof b));
  EXPECT_FALSE(wick_ctl_arg_string(R"({"s":"x"})", "s", b, 0));
  EXPECT_FALSE(wick_ctl_arg_string("not json", "s", b, sizeof b));
}

TEST(CtlArgs, Quote) {
  char b[64];
  EXPECT_EQ(wick_ctl_json_quote(b, sizeof b, "a\"\\\n\x01z"), 16);
  EXPECT_STREQ(b, "\"a\\\"\\\\\\n\\u0001z\"");
  EXPECT_EQ(wick_ctl_json_quote(b, sizeof b, nullptr), 2);
  EXPECT_STREQ(b, "\"\"");
  EXPECT_EQ(wick_ctl_json_quote(b, 2, "x"), 0);
  wick_ctl_json_quote(b, sizeof b, "\xe2\x82");  // a cut three-byte character
  EXPECT_STREQ(b, "\"\xEF\xBF\xBD\"");
  wick_ctl_json_quote(b, sizeof b, "\xed\xa0\x80!");  // an encoded surrogate is not UTF-8
  EXPECT_STREQ(b, "\"\xEF\xBF\xBD!\"");
  // Fewer than 8 bytes left before a character: nothing at all, never a cut literal.
  std::string longer(60, 'x');
  EXPECT_EQ(wick_ctl_json_quote(b, sizeof b, longer.c_str()), 0);
  EXPECT_STREQ(b, "");
  // Before the 56th character 56 bytes are used, the opening quote included, and exactly 8 are
  // left. A 57th would find only 7, which is what empties the longer text above.
  std::string fits(56, 'x');
  EXPECT_EQ(wick_ctl_json_quote(b, sizeof b, fits.c_str()), 58);
}
