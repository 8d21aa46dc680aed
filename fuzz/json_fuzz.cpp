// The JSON toolkit and the browser's tolerant JSON helpers. Text the reader accepts is written again
// through the writer; that text must be accepted too and write back to itself (a fixed point), and no
// string may come back cut. The tolerant helpers must stay inside the text whatever it holds. The
// indexed walk must agree with the plain one, with storage enough and with storage that runs out.
#include "app/json_text.h"
#include "fuzz_check.h"
#include "json_walks.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void rewrite(const wick_json_value *v, wick_json_writer *w) {
  switch (v->type) {
    case WICK_JSON_STRING: {
      std::string buf(wick_json_string_capacity(v), '\0');
      uint32_t flags = 0;
      size_t n = wick_json_string_copy(v, buf.data(), buf.size(), &flags);
      FUZZ_CHECK(!(flags & WICK_JSON_TRUNCATED), "a string decoded into its capacity was cut");
      FUZZ_CHECK(std::strlen(buf.c_str()) == n, "a decoded string holds a zero byte");
      wick_json_write_string(w, buf.data(), n);
      break;
    }
    case WICK_JSON_ARRAY: {
      wick_json_iter it;
      wick_json_iter_init(&it, v);
      wick_json_value e;
      wick_json_write_char(w, '[');
      for (bool first = true; wick_json_next_element(&it, &e); first = false) {
        if (!first) wick_json_write_char(w, ',');
        rewrite(&e, w);
      }
      wick_json_write_char(w, ']');
      break;
    }
    case WICK_JSON_OBJECT: {
      wick_json_iter it;
      wick_json_iter_init(&it, v);
      wick_json_value k, val;
      wick_json_write_char(w, '{');
      for (bool first = true; wick_json_next_member(&it, &k, &val); first = false) {
        if (!first) wick_json_write_char(w, ',');
        rewrite(&k, w);
        wick_json_write_char(w, ':');
        rewrite(&val, w);
      }
      wick_json_write_char(w, '}');
      break;
    }
    case WICK_JSON_NUMBER: {
      double d;
      int64_t i;
      wick_json_get_double(v, &d);
      wick_json_get_int64(v, &i);
      wick_json_write_bytes(w, v->start, v->len);
      break;
    }
    default:
      wick_json_write_bytes(w, v->start, v->len);
      break;
  }
}

// The root written again, measured first and then filled.
std::string rewritten(const wick_json_value *root) {
  wick_json_writer m;
  wick_json_writer_init(&m, nullptr, 0);
  rewrite(root, &m);
  std::string out(m.len + 1, '\0');
  wick_json_writer w;
  wick_json_writer_init(&w, out.data(), out.size());
  rewrite(root, &w);
  FUZZ_CHECK(wick_json_writer_finish(&w) == m.len, "measuring and writing differ");
  out.resize(m.len);
  return out;
}

void tolerant_helpers(const char *p, const char *end) {
  const char *after = json_skip_value(p, end);
  FUZZ_CHECK(after >= p && after <= end, "json_skip_value left the text");
  char small[7];
  size_t n = json_decode_string(p, small, sizeof small, end);
  FUZZ_CHECK(n < sizeof small && small[n] == 0, "json_decode_string overran its buffer");
  const char *m = json_find_member(p, "url", end);
  FUZZ_CHECK(!m || (m >= p && m <= end), "json_find_member left the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> exact(data, data + size);  // exactly the input: ASan sees a read past its end
  const char *text = exact.data();
  tolerant_helpers(text, text + size);
  FUZZ_CHECK(json_walks_differ(text, size).empty(), "the indexed walk differs from the plain one");
  FUZZ_CHECK(json_walks_differ(text, size, size % 5).empty(), "the indexed walk differs when its storage runs out");
  wick_json_value root;
  if (!wick_json_parse(text, size, &root, nullptr, 0)) return 0;
  std::string once = rewritten(&root);
  wick_json_value again;
  FUZZ_CHECK(wick_json_parse(once.data(), once.size(), &again, nullptr, 0), "written text does not read back");
  FUZZ_CHECK(rewritten(&again) == once, "written text does not write back to itself");
  return 0;
}
