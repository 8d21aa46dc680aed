#include "app/json_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string put(const char *src, size_t cap, size_t pos = 0) {
  std::vector<char> buf(cap + 8, '#');  // guard bytes past cap
  size_t n = json_put_string(buf.data(), cap, pos, src);
  for (size_t i = cap; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << "wrote past cap at " << i;
  if (pos >= cap) {
    EXPECT_EQ(n, pos);
    return "";
  }
  EXPECT_LT(n, cap);
  EXPECT_EQ(buf[n], 0);
  return std::string(buf.data() + pos, n - pos);
}

std::string decode(const std::string &json, size_t cap = 600) {
  std::vector<char> src(json.begin(), json.end());  // no NUL: the end pointer bounds the read
  std::vector<char> out(cap, '#');
  size_t n = json_decode_string(src.data(), out.data(), cap, src.data() + src.size());
  EXPECT_EQ(std::strlen(out.data()), n);
  return std::string(out.data(), n);
}

std::string skip(const std::string &text) {
  std::vector<char> src(text.begin(), text.end());
  const char *e = json_skip_value(src.data(), src.data() + src.size());
  return std::string(e, (const char *)src.data() + src.size());  // what is left
}

}  // namespace

TEST(JsonText, QuotesLikeTheFilesExpect) {
  EXPECT_EQ(put("a\tb", 100), "\"a\\u0009b\"");
  EXPECT_EQ(put("say \"hi\" \\", 100), "\"say \\\"hi\\\" \\\\\"");
  EXPECT_EQ(put("caf\xC3\xA9/", 100), "\"caf\xC3\xA9/\"");
  EXPECT_EQ(put("\x01\x1f", 100), "\"\\u0001\\u001f\"");
  std::string s;
  json_append_string(&s, "x\n\"");
  EXPECT_EQ(s, "\"x\\u000a\\\"\"");
}

TEST(JsonText, BufferQuotingStaysInsideAndClosesItsQuote) {
  std::string hundred(100, 'a');
  std::string out = put(hundred.c_str(), 60, 10);  // 50 bytes free
  EXPECT_EQ(out.front(), '"');
  EXPECT_EQ(out.back(), '"');
  EXPECT_LE(out.size(), 49u);
  // Never half an escape or half a character.
  out = put("\"\"\"\"\"\"\"\"\"\"", 16);
  EXPECT_EQ(out.back(), '"');
  EXPECT_EQ(out.size() % 2, 0u);
  out = put("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 15);
  EXPECT_EQ(out, "\"\xE2\x82\xAC\xE2\x82\xAC\"");
  // Tiny and exhausted buffers: no quote without its partner, nothing past cap.
  for (size_t cap = 0; cap < 14; ++cap)
    for (size_t pos = 0; pos <= cap + 2; ++pos) {
      std::string o = put("abcdef", cap, pos);
      if (!o.empty()) {
        EXPECT_EQ(o.front(), '"');
        EXPECT_EQ(o.back(), '"');
        EXPECT_GE(o.size(), 2u);
      }
    }
  char one[1] = {'#'};
  EXPECT_EQ(json_put_string(one, 1, 0, "x"), 0u);
  EXPECT_EQ(one[0], 0);
}

TEST(JsonText, SkipsOneValue) {
  EXPECT_EQ(skip("{\"a\":\"}\"}, 1"), ", 1");
  EXPECT_EQ(skip("12, 3"), ", 3");
  EXPECT_EQ(skip("  [1,[2,{\"x\":\"]\\\"\"}]] tail"), " tail");
  EXPECT_EQ(skip("\"abc\\\"def\"x"), "x");
  EXPECT_EQ(skip("true}"), "}");
  EXPECT_EQ(skip("[1,2"), "");
  EXPECT_EQ(skip("\"abc\\"), "");
  EXPECT_EQ(skip("   "), "");
  const char *nul_ended = "{\"a\":1";
  EXPECT_EQ(*json_skip_value(nul_ended), 0);
}

TEST(JsonText, DecodesStrings) {
  struct row {
    std::string json, want;
  } rows[] = {
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"\"a\\nb\\tc\\rd\"", "a\nb\tc\rd"},
      {"\"\\b\\f\"", "  "},
      {"\"\\\"\\\\\\/\\q\"", "\"\\/q"},
      {"\"\\ud83d\\u0041\"", "\xEF\xBF\xBD" "A"},  // a high surrogate without its partner
      {"\"\\ude00\"", "\xEF\xBF\xBD"},
      {"\"a\\u0000b\"", "a\xEF\xBF\xBD" "b"},
      {"\"\\u12\"", "u12"},
      {"\"abc", "abc"},
      {"\"abc\\", "abc"},
      {"x\"abc\"", ""},
      {"  \"ws\"", "ws"},
  };
  for (const row &r : rows) EXPECT_EQ(decode(r.json), r.want) << r.json;
}

// What the stores write must come back whole: every length up to cap - 1, cut only at a character.
TEST(JsonText, DecodeKeepsEverythingThatFits) {
  std::string s599(599, 'u');
  std::string q;
  json_append_string(&q, s599.c_str());
  EXPECT_EQ(decode(q, 600), s599);
  EXPECT_EQ(decode(q, 599).size(), 598u);
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";  // 200 bytes
  q.clear();
  json_append_string(&q, accents.c_str());
  EXPECT_EQ(decode(q, 160), accents.substr(0, 158));
  EXPECT_EQ(decode("\"\\u20ac\\u20ac\"", 7), "\xE2\x82\xAC\xE2\x82\xAC");
  EXPECT_EQ(decode("\"\\u20ac\\u20ac\"", 6), "\xE2\x82\xAC");
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    std::string in;
    int len = (int)(rng() % 40);
    for (int k = 0; k < len; ++k) in += (char)(1 + rng() % 255);
    std::string quoted;
    json_append_string(&quoted, in.c_str());
    EXPECT_EQ(decode(quoted, 64), in);
  }
}

TEST(JsonText, FindsMembersInAnyOrder) {
  std::string obj = "{ \"title\" : \"T\", \"x\":[1,{\"url\":\"no\"}], \"u\\u0072l\":\"yes\" ,\"n\":3}";
  const char *end = obj.data() + obj.size();
  const char *v = json_find_member(obj.data(), "url", end);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(decode(std::string(v, end)), "yes");
  EXPECT_EQ(*json_find_member(obj.data(), "n", end), '3');
  EXPECT_EQ(json_find_member(obj.data(), "missing", end), nullptr);
  EXPECT_EQ(json_find_member("[1]", "a"), nullptr);
  EXPECT_EQ(json_find_member("{\"a\" 1}", "a"), nullptr);
}

TEST(JsonText, TimestampsAndTails) {
  char t[32];
  EXPECT_EQ(utc_timestamp_at(0, t, sizeof t), 20u);
  EXPECT_STREQ(t, "1970-01-01T00:00:00Z");
  utc_timestamp_at(951782400 + 86399.9, t, sizeof t);  // leap day 2000
  EXPECT_STREQ(t, "2000-02-29T23:59:59Z");
  utc_timestamp_at(1798048800, t, sizeof t);
  EXPECT_STREQ(t, "2026-12-23T18:00:00Z");
  EXPECT_EQ(utc_timestamp(t, sizeof t), 20u);
  EXPECT_EQ(t[19], 'Z');

  struct row {
    const char *in, *out;
  } rows[] = {
      {"ab\xE2\x82", "ab"},         {"ab\xE2\x82\xAC", "ab\xE2\x82\xAC"}, {"ab\xC3", "ab"},
      {"\xF0\x9F\x98", ""},         {"plain", "plain"},                   {"\x80\x80", "\x80\x80"},
      {"", ""},
  };
  for (const row &r : rows) {
    char buf[32];
    std::strcpy(buf, r.in);
    utf8_cut_partial_tail(buf);
    EXPECT_STREQ(buf, r.out) << r.in;
  }
}
