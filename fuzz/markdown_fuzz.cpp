// The Markdown parser: every input parses, the document keeps its invariants (spans inside the text,
// in order) and the document viewer lays it out.
#include "fuzz_check.h"
#include "kit/ui/wick_doc.h"
#include "kit/ui/wick_markdown.h"
#include "md_dump.h"

#include <cstring>
#include <vector>

static void measure_fixed(void *, int, const char *text, float size, int, float *w) {
  *w = static_cast<float>(std::strlen(text)) * size * 0.5f;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static wick_doc_viewer *v = [] {
    wick_doc_viewer *d = wick_doc_new();
    wick_doc_set_measure(d, measure_fixed, nullptr);
    return d;
  }();
  if (size > 1 << 16) return 0;
  std::vector<char> exact(data, data + size);
  wick_md_doc d{};
  FUZZ_CHECK(wick_md_parse(&d, exact.data(), (int32_t)size), "the parser refused a text");
  std::string broken = md_check(d, (int32_t)size);
  wick_md_free(&d);
  FUZZ_CHECK(broken.empty(), broken.c_str());
  FUZZ_CHECK(wick_doc_set_text(v, "fuzz.md", size ? exact.data() : "", (int64_t)size), "the viewer refused a text");
  wick_doc_poll(v);
  wick_doc_layout(v, nullptr, nullptr, (float)(size % 900));
  FUZZ_CHECK(v->content_height >= 48.0f, "a document without height");
  return 0;
}
