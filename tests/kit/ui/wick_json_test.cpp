/*
 * Tests the wick_json parser and its readers: strict parsing with error text, iteration, typed
 * access, string unescaping and the optional index. parse_exact parses a text and keeps the bytes
 * its result points into; the tests then read that root through iterators, accessors or walk,
 * which visits the whole tree. json_walks_differ is run on many of the same bytes, at times with a
 * small index limit, and is expected to report no difference. Indexed use goes in the order init,
 * parse, cursor, and a cursor must give the same elements whether or not the index fits the node.
 */
#include "kit/ui/wick_json.h"
#include "json_walks.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Parses from a heap block of exactly the text's size, so a read past the end is an ASan error.
struct parsed {
  bool ok;
  // Points into buf, so a parsed must stay alive while root or a value read from it is in use. The
  // root of a copy would still point into the first one's block.
  wick_json_value root;
  std::string err;
  std::vector<char> buf;  // the text the views point into (a moved vector keeps its block)
};
parsed parse_exact(const std::string &text) {
  parsed r{};
  r.buf.assign(text.begin(), text.end());
  // The preset shows whether the parser writes err on success as well;
  // RootSpanExcludesWhitespaceAndKeepsQuotes expects it to be empty then.
  char err[128] = "unset";
  r.ok = wick_json_parse(r.buf.data(), r.buf.size(), &r.root, err, sizeof err);
  r.err = err;
  return r;
}

std::string copy_string(const wick_json_value &v, size_t cap = 4096, uint32_t *flags = nullptr) {
  std::vector<char> buf(cap, 'X');
  size_t n = wick_json_string_copy(&v, buf.data(), cap, flags);
  // The buffer starts out full of X, so this fails if the terminator is missing or misplaced, or
  // if a zero byte got into the text. cap must be at least 1 here, since strlen reads the buffer.
  EXPECT_EQ(std::strlen(buf.data()), n);
  return std::string(buf.data(), n);
}

// Visits every value below v with the accessors; returns the number of values.
size_t walk(const wick_json_value &v, int depth = 0) {
  EXPECT_LE(depth, WICK_JSON_MAX_DEPTH);
  // Counts v itself but not the keys, which are only read: [1,{"a":2}] gives 4, for the array, 1,
  // the object and 2. The totals expected by the tests rest on this.
  size_t count = 1;
  wick_json_iter it;
  wick_json_iter_init(&it, &v);
  wick_json_value key, val;
  if (v.type == WICK_JSON_OBJECT) {
    while (wick_json_next_member(&it, &key, &val)) {
      EXPECT_EQ(key.type, WICK_JSON_STRING);
      copy_string(key);
      count += walk(val, depth + 1);
    }
  } else if (v.type == WICK_JSON_ARRAY) {
    while (wick_json_next_element(&it, &val)) count += walk(val, depth + 1);
  } else if (v.type == WICK_JSON_STRING) {
    copy_string(v, 64);
  } else if (v.type == WICK_JSON_NUMBER) {
    double d;
    float f;
    int64_t i;
    wick_json_get_double(&v, &d);
    wick_json_get_float(&v, &f);
    wick_json_get_int64(&v, &i);
  } else {
    EXPECT_TRUE(v.type == WICK_JSON_NULL || v.type == WICK_JSON_BOOL) << v.type;
  }
  return count;
}

}  // namespace

// Offsets count from 0 over the raw text, a leading byte order mark included, so the x after that
// mark and a bracket is at byte 4. Truncation reports the length of the text. In "01" the 0 is
// already a whole value, so the 1 comes "after the value"; in "[01]" the same digit stands where a
// comma or bracket is due and gets no such suffix.
TEST(JsonParse, ErrorsNameTheFirstFaultAndItsByte) {
  struct row {
    const char *text;
    size_t len;  // 0: strlen
    const char *message;
  } rows[] = {
      {"", 0, "no JSON value (empty)"},
      {" \t\r\n", 0, "no JSON value (empty)"},
      {"\xEF\xBB\xBF  ", 0, "no JSON value (empty)"},
      {"[1,2", 0, "truncated at byte 4"},
      {"1 x", 0, "unexpected 'x' at byte 2 (after the value)"},
      {"\"a\tb\"", 0, "unexpected byte 0x09 at byte 2"},
      {"01", 0, "unexpected '1' at byte 1 (after the value)"},
      {"[01]", 0, "unexpected '1' at byte 2"},
      {"[1,]", 0, "unexpected ']' at byte 3"},
      {"{\"a\":1,}", 0, "unexpected '}' at byte 7"},
      {"[1}", 0, "unexpected '}' at byte 2"},
      {"{]", 0, "unexpected ']' at byte 1"},
      {"[1 2]", 0, "unexpected '2' at byte 3"},
      {"{1:2}", 0, "unexpected '1' at byte 1"},
      {"{\"a\" 1}", 0, "unexpected '1' at byte 5"},
      {"{\"a\"", 0, "truncated at byte 4"},
      {"tru", 0, "truncated at byte 3"},
      {"trUe", 0, "unexpected 'U' at byte 2"},
      {"nul", 0, "truncated at byte 3"},
      {"-", 0, "truncated at byte 1"},
      {"-x", 0, "unexpected 'x' at byte 1"},
      {"1.", 0, "truncated at byte 2"},
      {"1.e5", 0, "unexpected 'e' at byte 2"},
      {"1e+", 0, "truncated at byte 3"},
      {".5", 0, "unexpected '.' at byte 0"},
      {"+1", 0, "unexpected '+' at byte 0"},
      {"\"\\x\"", 0, "unexpected 'x' at byte 2"},
      {"\"\\u12G4\"", 0, "unexpected 'G' at byte 5"},
      {"\"\\u12", 0, "truncated at byte 5"},
      {"\"abc", 0, "truncated at byte 4"},
      {"\"\\", 0, "truncated at byte 2"},
      {"\x01", 0, "unexpected byte 0x01 at byte 0"},
      {" \xFF", 0, "unexpected byte 0xFF at byte 1"},
      {"\xEF\xBB\xBF[x]", 0, "unexpected 'x' at byte 4"},
      {"\xEF\xBB", 0, "unexpected byte 0xEF at byte 0"},
      {"[] []", 0, "unexpected '[' at byte 3 (after the value)"},
      {"123\0", 4, "unexpected byte 0x00 at byte 3 (after the value)"},
      {"[", 0, "truncated at byte 1"},
      {"[   ", 0, "truncated at byte 4"},
  };
  for (const row &r : rows) {
    // The explicit length keeps the zero byte of "123\0" in the text, where strlen would stop at
    // 3.
    std::string text(r.text, r.len ? r.len : std::strlen(r.text));
    parsed p = parse_exact(text);
    EXPECT_FALSE(p.ok) << text;
    EXPECT_EQ(p.err, r.message) << text;
    EXPECT_EQ(p.root.type, WICK_JSON_NONE);
    EXPECT_EQ(p.root.len, 0u);
  }
}

TEST(JsonParse, NullTextIsEmptyAndMessagesAreCutToTheBuffer) {
  char err[8];
  // Filled with junk so that the checks below show a failed parse resetting type and len.
  wick_json_value root{7, nullptr, 9};
  EXPECT_FALSE(wick_json_parse(nullptr, 10, &root, err, sizeof err));
  // Seven characters and the terminator fill the 8 bytes of err.
  EXPECT_STREQ(err, "no JSON");
  EXPECT_EQ(root.type, WICK_JSON_NONE);
  EXPECT_EQ(root.len, 0u);
  EXPECT_TRUE(wick_json_parse("1", 1, nullptr, nullptr, 0));
  EXPECT_FALSE(wick_json_parse("x", 1, nullptr, nullptr, 0));
}

TEST(JsonParse, RootSpanExcludesWhitespaceAndKeepsQuotes) {
  parsed p = parse_exact("  {}  ");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.root.type, WICK_JSON_OBJECT);
  EXPECT_EQ(p.root.start, p.buf.data() + 2);
  EXPECT_EQ(p.root.len, 2u);
  EXPECT_EQ(p.err, "");

  p = parse_exact("\xEF\xBB\xBF\"hi\"\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.root.type, WICK_JSON_STRING);
  // The byte order mark and the newline lie outside the span; the quotes lie inside, so its length
  // is 4.
  EXPECT_EQ(std::string(p.root.start, p.root.len), "\"hi\"");

  const char *types[] = {"null", "true", "false", "-0.5e3", "\"\"", "[]", "{}"};
  int32_t want[] = {WICK_JSON_NULL, WICK_JSON_BOOL, WICK_JSON_BOOL, WICK_JSON_NUMBER, WICK_JSON_STRING,
                    WICK_JSON_ARRAY, WICK_JSON_OBJECT};
  for (int i = 0; i < 7; ++i) {
    p = parse_exact(types[i]);
    EXPECT_TRUE(p.ok) << types[i];
    EXPECT_EQ(p.root.type, want[i]) << types[i];
    EXPECT_EQ(p.root.len, std::strlen(types[i]));
  }
}

TEST(JsonParse, NestingStopsAtSixtyFourWithoutRecursion) {
  std::string ok = std::string(64, '[') + std::string(64, ']');
  EXPECT_TRUE(parse_exact(ok).ok);
  // The bracket at byte 64 is the 65th, the first one past the limit.
  std::string deep = std::string(65, '[') + std::string(65, ']');
  EXPECT_EQ(parse_exact(deep).err, "nested deeper than 64 at byte 64");
  // Hostile depth: fails at the limit, never walks the rest.
  EXPECT_EQ(parse_exact(std::string(100000, '[')).err, "nested deeper than 64 at byte 64");
  std::string objs;
  for (int i = 0; i < 100000; ++i) objs += "{\"a\":";
  // Each {"a": is five bytes, so the 65th brace is at 64 * 5 = 320.
  EXPECT_EQ(parse_exact(objs).err, "nested deeper than 64 at byte 320");
  // Mixed kinds at the limit, walked fully.
  std::string mixed, close;
  // Each round opens an object and an array, so 32 rounds reach exactly 64 levels; with the 1
  // inside, walk counts 65.
  for (int i = 0; i < 32; ++i) {
    mixed += "{\"k\":[";
    close = "]}" + close;
  }
  parsed p = parse_exact(mixed + "1" + close);
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(walk(p.root), 65u);
}

TEST(JsonParse, LongRepeatsParseAndWalk) {
  std::string arr = "[";
  for (int i = 0; i < 65000; ++i) arr += "0,";
  arr += "0]";
  parsed p = parse_exact(arr);
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(walk(p.root), 65002u);

  std::string obj = "{";
  for (int i = 0; i < 65000; ++i) obj += "\"k\":\"\\u00e9\",";
  obj += "\"end\":[[],{}]}";
  p = parse_exact(obj);
  ASSERT_TRUE(p.ok) << p.err;
  // The root, 65000 strings, the array under "end" and its two empty containers. Repeated keys are
  // not merged: each k is visited.
  EXPECT_EQ(walk(p.root), 65004u);
  EXPECT_EQ(json_walks_differ(p.buf.data(), p.buf.size()), "");
  EXPECT_EQ(json_walks_differ(p.buf.data(), p.buf.size(), 1000), "");  // the index runs out early

  std::string big = "\"" + std::string(1 << 20, 'a') + "\"";
  p = parse_exact(big);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.root.len, big.size());
  EXPECT_EQ(parse_exact(std::string(1 << 20, ' ') + "x").err, "unexpected 'x' at byte 1048576");
}

// Every cut of a valid document stays inside its bytes; the whole one walks.
TEST(JsonParse, PrefixesNeverReadPastTheirLength) {
  std::string doc =
      "{\"a\":[1,-2.5e+3,true,false,null],\"b\":{\"c\":\"x\\u00e9\\ud83d\\ude00\\n\"},\"\":[[{}]],\"d\":0}";
  // The last byte of doc closes the root, so each shorter prefix is incomplete and must be
  // refused.
  for (size_t n = 0; n < doc.size(); ++n) {
    parsed p = parse_exact(doc.substr(0, n));
    EXPECT_FALSE(p.ok) << n;
  }
  parsed p = parse_exact(doc);
  ASSERT_TRUE(p.ok);
  // The root, the array a with its five elements, the object b with its string, three nested
  // containers under the empty key, and the 0: 1 + 6 + 2 + 3 + 1 = 13.
  EXPECT_EQ(walk(p.root), 13u);
}

TEST(JsonIter, WalksMembersAndElements) {
  std::string doc = "{ \"name\" : \"w\\u00e9ck\", \"n\":[ 1 , [2,3] ,{\"x\":\"]}\\\"\"}, 4 ], \"t\": true , \"z\":null}";
  parsed p = parse_exact(doc);
  ASSERT_TRUE(p.ok) << p.err;
  wick_json_iter it;
  wick_json_iter_init(&it, &p.root);
  wick_json_value k, v;
  std::vector<std::string> keys, vals;
  while (wick_json_next_member(&it, &k, &v)) {
    keys.push_back(std::string(k.start, k.len));
    vals.push_back(std::string(v.start, v.len));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"\"name\"", "\"n\"", "\"t\"", "\"z\""}));
  // Values come back as raw text: escapes are not decoded, inner spaces stay, and the brackets
  // within the string "]}\"" do not end the array.
  EXPECT_EQ(vals, (std::vector<std::string>{"\"w\\u00e9ck\"", "[ 1 , [2,3] ,{\"x\":\"]}\\\"\"}, 4 ]", "true", "null"}));

  // A value can be put together by hand from a type, a start and a length. This one spans text
  // that already parsed as valid JSON, and points into doc rather than p.buf.
  wick_json_value arr{WICK_JSON_ARRAY, doc.c_str() + doc.find('['), 0};
  arr.len = vals[1].size();
  wick_json_iter_init(&it, &arr);
  std::vector<int32_t> types;
  while (wick_json_next_element(&it, &v)) types.push_back(v.type);
  EXPECT_EQ(types, (std::vector<int32_t>{WICK_JSON_NUMBER, WICK_JSON_ARRAY, WICK_JSON_OBJECT, WICK_JSON_NUMBER}));
  // Once at the end, the iterator keeps returning false, and v is left as NONE instead of holding
  // the last element.
  EXPECT_FALSE(wick_json_next_element(&it, &v));
  EXPECT_EQ(v.type, WICK_JSON_NONE);

  // An array read as an object stops at once; scalars and empty containers give nothing.
  wick_json_iter_init(&it, &arr);
  EXPECT_FALSE(wick_json_next_member(&it, &k, &v));
  for (const char *text : {"[]", "{}", "[ ]", "7", "\"ab\""}) {
    parsed q = parse_exact(text);
    ASSERT_TRUE(q.ok);
    wick_json_iter_init(&it, &q.root);
    EXPECT_FALSE(wick_json_next_element(&it, &v)) << text;
  }
}

// Skipping reads the text in blocks: escapes, strings and brackets must come out the same wherever a
// block edge falls, including inside a long run of backslashes and a long number.
TEST(JsonIter, ElementsEndRightAtEveryBlockOffset) {
  // Backslash runs decide whether a quote closes a string: 80 of them are 40 escaped backslashes,
  // so the quote after them is real, while in "x\"]" the middle quote is escaped and the ] belongs
  // to the string.
  const std::vector<std::string> items = {
      "[\"\\\\\",[\"]\"],\"\\\"][\"]",
      "{\"k\":\"}\\\\\\\"{\",\"e\":{}}",
      "[\"" + std::string(80, '\\') + "\"]",
      "[\"x\\\"]\"]",
      "[[[[1,2],[3,4]]],[\"" + std::string(70, '[') + "\"]]",
      "-65.613616999999977123e-5",
      "true",
  };
  // 140 successive shifts put the items at every offset within any block of up to 140 bytes.
  for (int shift = 0; shift < 140; ++shift) {
    std::string doc = "[[\"" + std::string(shift, 'a') + "\"";
    for (const std::string &item : items) doc += " ,\n" + item;
    doc += "], 0]";
    parsed p = parse_exact(doc);
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(json_walks_differ(p.buf.data(), p.buf.size()), "") << "shift " << shift;
    wick_json_iter it;
    wick_json_iter_init(&it, &p.root);
    wick_json_value inner, v;
    ASSERT_TRUE(wick_json_next_element(&it, &inner));
    // Getting to the 0 means skipping the whole inner array in one step; the second pass below
    // enters that array and skips item by item.
    ASSERT_TRUE(wick_json_next_element(&it, &v));
    EXPECT_EQ(std::string(v.start, v.len), "0") << "shift " << shift;
    wick_json_iter_init(&it, &inner);
    ASSERT_TRUE(wick_json_next_element(&it, &v));
    std::vector<std::string> got;
    while (wick_json_next_element(&it, &v)) got.push_back(std::string(v.start, v.len));
    EXPECT_EQ(got, items) << "shift " << shift;
  }
}

TEST(JsonAccess, MismatchReturnsFalseAndZero) {
  parsed s = parse_exact("\"12\"");
  ASSERT_TRUE(s.ok);
  // The presets are nonzero so that a refused read is seen to clear its output. The string "12" is
  // not converted to a number.
  bool b = true;
  int64_t i = 5;
  double d = 5;
  float f = 5;
  EXPECT_FALSE(wick_json_get_bool(&s.root, &b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(wick_json_get_int64(&s.root, &i));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(wick_json_get_double(&s.root, &d));
  EXPECT_EQ(d, 0.0);
  EXPECT_FALSE(wick_json_get_float(&s.root, &f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_FALSE(wick_json_get_int64(nullptr, &i));

  parsed t = parse_exact("true");
  EXPECT_TRUE(wick_json_get_bool(&t.root, &b));
  EXPECT_TRUE(b);
  parsed fa = parse_exact("false");
  EXPECT_TRUE(wick_json_get_bool(&fa.root, &b));
  EXPECT_FALSE(b);
}

// Exponents and fractions are accepted when the value is a whole number in range: -2.50e1 is -25.
// 9007199254740993.0 is 2^53 + 1, which no double holds, so the result cannot be taken by way of a
// double. 9.3e18 is refused because the range ends at about 9.22e18.
TEST(JsonAccess, Int64IsExactOrRefused) {
  struct row {
    const char *text;
    bool ok;
    int64_t value;
  } rows[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"99999999999999999999", false, 0},
      {"1e3", true, 1000},
      {"2.0", true, 2},
      {"-2.50e1", true, -25},
      {"1.5", false, 0},
      {"9.3e18", false, 0},
      {"9.1e18", true, 9100000000000000000},
      {"9007199254740993.5", false, 0},  // rounds to an integral double, but is not an integer
      {"9007199254740993.0", true, 9007199254740993},
      {"1e-5", false, 0},
      {"0.0e5", true, 0},
      {"123456789012345678e-2", false, 0},
  };
  for (const row &r : rows) {
    parsed p = parse_exact(r.text);
    ASSERT_TRUE(p.ok) << r.text;
    int64_t v = 77;
    EXPECT_EQ(wick_json_get_int64(&p.root, &v), r.ok) << r.text;
    EXPECT_EQ(v, r.value) << r.text;
  }
}

TEST(JsonString, UnescapesAndRepairs) {
  struct row {
    // Raw bytes that are not UTF-8 are replaced by as much as could have begun a character: E0 80
    // AF already breaks at its second byte and gives three U+FFFD, one per byte, while F0 9F 98 is
    // a proper start that was cut and gives one.
    const char *json;
    // Some literals are split, as in "\xBD" "abcdef", because a C++ hex escape would otherwise
    // take the letters a to f as further digits.
    const char *want;
    uint32_t flags;
  } rows[] = {
      {"\"plain\"", "plain", 0},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t", 0},
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80", 0},
      {"\"\\uD83D\\uDE00x\"", "\xF0\x9F\x98\x80x", 0},
      {"\"\\ud83d\"", "\xEF\xBF\xBD", WICK_JSON_REPAIRED},
      {"\"\\ud83dabcdef\"", "\xEF\xBF\xBD" "abcdef", WICK_JSON_REPAIRED},
      {"\"\\ud83d\\u0041\"", "\xEF\xBF\xBD" "A", WICK_JSON_REPAIRED},
      {"\"\\ude00\"", "\xEF\xBF\xBD", WICK_JSON_REPAIRED},
      {"\"a\\u0000b\"", "a\xEF\xBF\xBD" "b", WICK_JSON_REPAIRED},
      {"\"\\u00e9\\u20AC\"", "\xC3\xA9\xE2\x82\xAC", 0},
      {"\"\xC3\xA9\"", "\xC3\xA9", 0},
      {"\"\xFF" "a\"", "\xEF\xBF\xBD" "a", WICK_JSON_REPAIRED},
      {"\"\xE0\x80\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", WICK_JSON_REPAIRED},  // overlong
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", WICK_JSON_REPAIRED},  // surrogate
      {"\"\xF0\x9F\x98\"", "\xEF\xBF\xBD", WICK_JSON_REPAIRED},                          // cut at the end
      {"\"\xF0\x9F\x98" "a\"", "\xEF\xBF\xBD" "a", WICK_JSON_REPAIRED},
      {"\"\xF4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", WICK_JSON_REPAIRED},
      // Runs of two- and three-byte characters, broken in the middle and cut at the end.
      {"\"\xE6\x97\xA5\xE6\x9C\xAC\xED\xA0\x80\xC3\xA9\"", "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9",
       WICK_JSON_REPAIRED},
      {"\"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xE6\x9C\"", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBD", WICK_JSON_REPAIRED},
      {"\"\xC3\xA9\xC3\xA9\xC3\"", "\xC3\xA9\xC3\xA9\xEF\xBF\xBD", WICK_JSON_REPAIRED},
      {"\"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\"",
       "\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", 0},
  };
  for (const row &r : rows) {
    parsed p = parse_exact(r.json);
    ASSERT_TRUE(p.ok) << r.json << " " << p.err;
    // The odd preset shows that flags is assigned by the call, not just added to.
    uint32_t flags = 99;
    EXPECT_EQ(copy_string(p.root, 64, &flags), r.want) << r.json;
    EXPECT_EQ(flags, r.flags) << r.json;
    // Raw invalid UTF-8 without escapes is compared as raw bytes; everything else decodes.
    if (r.flags == 0 || std::strchr(r.json, '\\')) {
      EXPECT_TRUE(wick_json_key_is(&p.root, r.want)) << r.json;
    }
  }
}

TEST(JsonString, CutsAtWholeCharactersAndGuardsBuffers) {
  parsed p = parse_exact("\"0123456789\"");
  uint32_t flags = 0;
  // The capacity includes the terminator, so 6 leaves room for five characters and 11 for all ten.
  EXPECT_EQ(copy_string(p.root, 6, &flags), "01234");
  EXPECT_EQ(flags, (uint32_t)WICK_JSON_TRUNCATED);
  EXPECT_EQ(copy_string(p.root, 11, &flags), "0123456789");
  EXPECT_EQ(flags, 0u);

  parsed e = parse_exact("\"ab\\u00e9\\ud83d\\ude00\"");  // 2 + 2 + 4 bytes
  // Three usable bytes hold ab but not the two-byte character after it, which is left out whole
  // rather than split. A capacity of 8 stops the same way before the four-byte character, and 9
  // fits all 8 bytes and the terminator.
  EXPECT_EQ(copy_string(e.root, 4, &flags), "ab");
  EXPECT_EQ(flags, (uint32_t)WICK_JSON_TRUNCATED);
  EXPECT_EQ(copy_string(e.root, 8, &flags), "ab\xC3\xA9");
  EXPECT_EQ(copy_string(e.root, 9, &flags), "ab\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(flags, 0u);

  char buf[4] = "zzz";
  parsed n = parse_exact("12");
  EXPECT_EQ(wick_json_string_copy(&n.root, buf, sizeof buf, &flags), 0u);
  EXPECT_STREQ(buf, "");
  // With a capacity of 0 there is no room even for a terminator, so the buffer must stay as it
  // was.
  buf[0] = 'q';
  EXPECT_EQ(wick_json_string_copy(&p.root, buf, 0, nullptr), 0u);
  EXPECT_EQ(buf[0], 'q');
  EXPECT_EQ(wick_json_string_copy(&p.root, nullptr, 10, nullptr), 0u);
}

TEST(JsonString, KeyIsComparesUnescapedContent) {
  struct row {
    const char *json;
    const char *name;
    bool equal;
  } rows[] = {
      {"\"id\"", "id", true},
      {"\"id\"", "i", false},
      {"\"id\"", "idx", false},
      {"\"\"", "", true},
      {"\"\\u0069d\"", "id", true},
      {"\"\\u0069d\"", "i", false},
      {"\"\\u0069d\"", "idd", false},
      {"\"\\u0049d\"", "id", false},
      {"\"a\\\"b\"", "a\"b", true},
      {"\"\\u00e9\"", "\xC3\xA9", true},
      {"\"\\u00e9\"", "\xC3", false},
  };
  for (const row &r : rows) {
    parsed p = parse_exact(r.json);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(wick_json_key_is(&p.root, r.name), r.equal) << r.json << " vs " << r.name;
  }
  parsed n = parse_exact("1");
  // A number never matches a name, even when its raw text is the same.
  EXPECT_FALSE(wick_json_key_is(&n.root, "1"));
}

// The public parsing suite: every y_ accepted and walked, every n_ refused; i_ reported.
TEST(JsonSuite, AcceptsYesRejectsNo) {
  std::string shared = test_shared_dir();
  std::string dir = shared + "/data/json-test-suite";
  if (shared.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "JSON test suite not present";
  int yes = 0, no = 0;
  std::string i_report;
  std::vector<std::filesystem::path> files;
  for (const auto &e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto &path : files) {
    std::string name = path.filename().string();
    if (path.extension() != ".json") continue;
    std::string text = test_read_file(path.string());
    parsed p = parse_exact(text);
    // Runs before the verdict is looked at, so refused texts are compared as well.
    EXPECT_EQ(json_walks_differ(p.buf.data(), p.buf.size()), "") << name;
    if (name.rfind("y_", 0) == 0) {
      ++yes;
      EXPECT_TRUE(p.ok) << name << ": " << p.err;
      if (p.ok) walk(p.root);
    } else if (name.rfind("n_", 0) == 0) {
      ++no;
      EXPECT_FALSE(p.ok) << name;
    } else if (name.rfind("i_", 0) == 0) {
      if (p.ok) walk(p.root);
      i_report += (p.ok ? "accepted " : "rejected ") + name + (p.ok ? "" : " (" + p.err + ")") + "\n";
    }
  }
  // These minimums keep the test from passing on an empty or partly filled directory.
  EXPECT_GT(yes, 90);
  EXPECT_GT(no, 180);
  std::printf("implementation-defined cases:\n%s", i_report.c_str());
}

// Mutated documents against another strict reader (nlohmann's accept): ASCII only and shallow, where
// the two grammars are the same, so every disagreement is a fault in one of them.
TEST(JsonParse, MutationsAgreeWithAnotherStrictReader) {
  const char *seeds[] = {
      "{\"a\":[1,-2.5e+3,true,false,null],\"b\":{\"c\":\"x\\u00e9\\n\"},\"\":[[{}]],\"d\":0}",
      "[0,-0,0.5,1E5,1e-5,\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",[],{}]",
      "{\"k\" : [ {\"x\" :\"y\"} , 12 ] }",
  };
  const char alphabet[] = "{}[]\",:0123456789.eE+-tfnrulasb\\/ \t\n\r\x01u";
  std::mt19937 rng(2024);
  int agreed = 0, accepted = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string doc = seeds[rng() % 3];
    int edits = 1 + (int)(rng() % 3);
    for (int k = 0; k < edits; ++k) {
      // at may equal the size: then an insert appends, while a replace or an erase does nothing.
      size_t at = rng() % (doc.size() + 1);
      char c = alphabet[rng() % (sizeof alphabet - 1)];
      switch (rng() % 3) {
        case 0: if (at < doc.size()) doc[at] = c; break;
        case 1: doc.insert(doc.begin() + (long)at, c); break;
        default: if (at < doc.size()) doc.erase(at, 1); break;
      }
    }
    parsed p = parse_exact(doc);
    bool other = nlohmann::json::accept(doc);
    // One document in seven gets an index limit of 3, so that the index can fill up partway
    // through the text.
    EXPECT_EQ(json_walks_differ(p.buf.data(), p.buf.size(), i % 7 == 0 ? 3 : ~0ull), "") << doc;
    EXPECT_EQ(p.ok, other) << doc << " : " << p.err;
    if (p.ok) walk(p.root);
    agreed += p.ok == other;
    accepted += p.ok;
  }
  EXPECT_EQ(agreed, 60000);
  EXPECT_GT(accepted, 3000);  // both outcomes well represented
}

// The entries of a small document, in the order its values and keys start.
TEST(JsonIndex, RecordsEveryValueAndKey) {
  std::string doc = " [1, [2] ,{\"k\":3}, []] ";
  // Slots follow the order in which values and keys start: 0 is the root, 1 the number 1, 2 the
  // array [2], 3 its 2, 4 the object, 5 its key, 6 the 3 and 7 the empty array. Sixteen spans
  // leave room to spare.
  std::vector<wick_json_span> spans(16);
  wick_json_index ix;
  wick_json_index_init(&ix, spans.data(), spans.size());
  wick_json_node root;
  ASSERT_TRUE(wick_json_parse_indexed(doc.data(), doc.size(), &ix, &root, nullptr, 0));
  ASSERT_EQ(ix.count, 8u);
  EXPECT_TRUE(wick_json_index_usable(&ix));
  EXPECT_EQ(root.slot, 0u);
  EXPECT_EQ(std::string(root.value.start, root.value.len), "[1, [2] ,{\"k\":3}, []]");
  struct entry {
    const char *text;
    // For a container this is the slot after everything inside it, which lets a reader step over
    // it at once: the object in slot 4 holds slots 5 and 6, hence 7, and the root's is the count,
    // 8. It is compared for containers only.
    uint32_t next;
  };
  const entry want[] = {{"[1, [2] ,{\"k\":3}, []]", 8}, {"1", 2}, {"[2]", 4}, {"2", 4},
                        {"{\"k\":3}", 7}, {"\"k\"", 6}, {"3", 7}, {"[]", 8}};
  for (size_t i = 0; i < 8; ++i) {
    // start and end are offsets from the beginning of the text, its leading space included, and
    // end is one past the last byte.
    EXPECT_EQ(doc.substr(spans[i].start, spans[i].end - spans[i].start), want[i].text) << i;
    if (want[i].text[0] == '[' || want[i].text[0] == '{') {
      EXPECT_EQ(spans[i].next, want[i].next) << i;
    }
  }
  // A refused text leaves no index to trust.
  ASSERT_FALSE(wick_json_parse_indexed("[1,]", 4, &ix, &root, nullptr, 0));
  // The failed parse reused ix, which was usable before it, and must leave it unusable.
  EXPECT_FALSE(wick_json_index_usable(&ix));
  EXPECT_EQ(root.value.type, WICK_JSON_NONE);
}

// Storage that runs out, texts packed as densely as JSON allows, and every prefix of a document.
TEST(JsonIndex, ShortStorageDenseTextsAndCutsAgreeWithThePlainWalk) {
  std::string doc = "{\"a\":[1,-2.5e+3,true,false,null],\"b\":{\"c\":\"x\\u00e9\\n\"},\"\":[[{}]],\"d\":0}";
  // The document has 13 values and 5 keys, so 18 entries: limits up to 11 run out, while 20 and
  // above do not.
  for (uint64_t cap : {0u, 1u, 2u, 5u, 11u, 20u, 21u, 22u}) EXPECT_EQ(json_walks_differ(doc.data(), doc.size(), cap), "") << cap;
  for (const char *text : {"1", "[]", "{}", "[[]]", "[1,2,3]", "{\"\":1,\"\":[]}", "[{},[],0]", "\"\"", "[[[[[[1]]]]]]"})
    EXPECT_EQ(json_walks_differ(text, std::strlen(text)), "") << text;
  // n runs from the empty text to the whole document. Each prefix is copied to a block of its own,
  // so a read past its end would leave the allocation.
  for (size_t n = 0; n <= doc.size(); ++n) {
    std::vector<char> exact(doc.begin(), doc.begin() + (long)n);
    EXPECT_EQ(json_walks_differ(exact.data(), exact.size()), "") << n;
  }
}

// A node the index did not give (another text's, a wrong slot, a made-up one) is read, not trusted.
TEST(JsonIndex, ForeignNodesAreWalkedByReading) {
  std::string a = "[[1,2],[3,4],{\"x\":[5]}]", b = "[[9],[8,7,6,5,4],[3]]";
  std::vector<wick_json_span> sa(32), sb(32);
  wick_json_index ia, ib;
  wick_json_index_init(&ia, sa.data(), sa.size());
  wick_json_index_init(&ib, sb.data(), sb.size());
  wick_json_node ra, rb;
  ASSERT_TRUE(wick_json_parse_indexed(a.data(), a.size(), &ia, &ra, nullptr, 0));
  ASSERT_TRUE(wick_json_parse_indexed(b.data(), b.size(), &ib, &rb, nullptr, 0));
  // Lists the direct elements of n as raw text, read with the given index, which may be null.
  auto elements = [](const wick_json_index *ix, wick_json_node n) {
    std::vector<std::string> out;
    wick_json_cursor c;
    wick_json_cursor_init(&c, ix, &n);
    wick_json_node e;
    while (wick_json_cursor_next_element(&c, &e)) out.push_back(std::string(e.value.start, e.value.len));
    return out;
  };
  const std::vector<std::string> whole_a = {"[1,2]", "[3,4]", "{\"x\":[5]}"};
  // Both roots are arrays in slot 0, so the slot alone cannot tell that ra belongs to another
  // text.
  EXPECT_EQ(elements(&ib, ra), whole_a);  // b's index for a's root
  wick_json_node wrong = ra;
  // 1 and 4 are the slots of [1,2] and [3,4], 31 is inside the storage but past the 11 entries in
  // use, and 1000 is outside the storage. Whatever the slot says, the elements must be those of
  // the node's own text.
  for (uint64_t slot : {uint64_t(1), uint64_t(4), uint64_t(31), uint64_t(1000), WICK_JSON_NO_SLOT}) {
    wrong.slot = slot;
    EXPECT_EQ(elements(&ia, wrong), whole_a) << slot;
  }
  // The array starts at byte 5 of b and is 11 bytes long. Its own slot would be 3, after the root,
  // [9] and 9.
  wick_json_node second{{WICK_JSON_ARRAY, b.data() + 5, 11}, 0};  // [8,7,6,5,4] with the root's slot
  EXPECT_EQ(elements(&ib, second), (std::vector<std::string>{"8", "7", "6", "5", "4"}));
  second.slot = 2;  // [9]'s entry: same start nowhere near
  EXPECT_EQ(elements(&ib, second), (std::vector<std::string>{"8", "7", "6", "5", "4"}));
  EXPECT_EQ(elements(nullptr, ra), whole_a);
}
