#include "kit/ui/wick_json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Writes with a measuring pass first, then into exactly length + 1 bytes; both passes must agree.
std::string write_string_twice(const std::string &bytes, uint64_t count) {
  wick_json_writer w;
  wick_json_writer_init(&w, nullptr, 100);
  EXPECT_EQ(w.cap, 0u);
  wick_json_write_string(&w, bytes.data(), count);
  uint64_t measured = wick_json_writer_finish(&w);
  std::vector<char> buf(measured + 1, 'X');
  wick_json_writer_init(&w, buf.data(), buf.size());
  wick_json_write_string(&w, bytes.data(), count);
  EXPECT_EQ(wick_json_writer_finish(&w), measured);
  EXPECT_EQ(buf[measured], 0);
  return std::string(buf.data(), measured);
}

std::string written(const std::string &bytes) { return write_string_twice(bytes, bytes.size()); }

}  // namespace

TEST(JsonWriter, EscapesStrings) {
  struct row {
    std::string in;
    std::string out;
  } rows[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"\t\x01\x1f\x7f", "\"\\t\\u0001\\u001f\x7f\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},  // a three-byte sequence cut at the end
      {"\xE2\x82x", "\"\xEF\xBF\xBDx\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const row &r : rows) EXPECT_EQ(written(r.in), r.out) << r.in;
  EXPECT_EQ(write_string_twice(std::string("A\0B", 3), 3), "\"A\"");
  EXPECT_EQ(write_string_twice("abcdef", 3), "\"abc\"");
  wick_json_writer w;
  wick_json_writer_init(&w, nullptr, 0);
  wick_json_write_string(&w, nullptr, 5);
  EXPECT_EQ(wick_json_writer_finish(&w), 2u);
}

TEST(JsonWriter, CountsPastCapacityAndEmptiesAnOverflow) {
  auto doc = [](wick_json_writer *w) {
    wick_json_write_char(w, '{');
    wick_json_write_string(w, "k", 1);
    wick_json_write_raw(w, ":");
    wick_json_write_bytes(w, "12", 2);
    wick_json_write_raw(w, nullptr);
    wick_json_write_char(w, '}');
  };
  wick_json_writer w;
  wick_json_writer_init(&w, nullptr, 0);
  doc(&w);
  uint64_t n = wick_json_writer_finish(&w);
  EXPECT_EQ(n, 8u);
  for (uint64_t cap = 0; cap <= n + 2; ++cap) {
    std::vector<char> buf(cap + 1, 'X');  // one guard byte past the capacity
    wick_json_writer_init(&w, buf.data(), cap);
    doc(&w);
    EXPECT_EQ(wick_json_writer_finish(&w), n);
    EXPECT_EQ(buf[cap], 'X') << cap;  // never written past cap
    if (cap > n) {
      EXPECT_STREQ(buf.data(), "{\"k\":12}");
    } else if (cap > 0) {
      EXPECT_STREQ(buf.data(), "") << cap;
    }
  }
}

// Random bytes out through the writer and back through the reader: valid UTF-8 returns unchanged,
// and the reader always accepts the writer's text.
TEST(JsonWriter, RoundTripsThroughTheReader) {
  std::mt19937 rng(99);
  const char alphabet[] = "ab\"\\/\b\t\n\r\x01\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xED\xA0";
  for (int i = 0; i < 3000; ++i) {
    std::string in;
    int len = (int)(rng() % 40);
    for (int k = 0; k < len; ++k) in += alphabet[rng() % (sizeof alphabet - 1)];
    std::string out = written(in);
    wick_json_value v;
    char err[96];
    ASSERT_TRUE(wick_json_parse(out.data(), out.size(), &v, err, sizeof err)) << err;
    std::vector<char> back(out.size() * 2 + 4);
    uint32_t flags = 0;
    size_t n = wick_json_string_copy(&v, back.data(), back.size(), &flags);
    EXPECT_EQ(flags, 0u);  // the writer already repaired everything
    // Re-writing the read-back text is a fixed point.
    EXPECT_EQ(written(std::string(back.data(), n)), out);
    bool valid = out.find("\xEF\xBF\xBD") == std::string::npos;
    if (valid) {
      EXPECT_EQ(std::string(back.data(), n), in);
    }
  }
}
