// A fuzz driver in the libFuzzer manner, run as a plain test: a fixed seed, a corpus of Markdown pieces,
// byte mutations and splices, a bounded count. Every input is parsed from a heap block of exactly its size
// (so ASan catches a read past the end), checked for the document invariants, and laid out by the viewer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kit/ui/wick_doc.h"
#include "kit/ui/wick_markdown.h"
#include "md_dump.h"

namespace {

const char *const corpus[] = {
    "# Heading\n\nSome *em* and **strong** and ~~strike~~ and `code`.\n",
    "- a\n  - b\n- [x] done\n- [ ] todo\n1. one\n2) two\n",
    "> quote\n> > deeper\nlazy\n",
    "```cpp info\nint main() {}\n```\n~~~\nunclosed",
    "| a | b |\n|:-:|--:|\n| `x` | [l](u) |\n",
    "::: right Title\nbody **x**\n:::\n::: left\nopen",
    "[link [nested]](a(b)c) <https://x.y> http://bare.url/x). \\* \\\\",
    "line  \nhard\\\nbreak\n***\n- - -\n___",
    "snake_case _em_ __strong__ *a **b** c*",
    "````\n```\n````\n`` ` `` ```x``",
};

void measure_fixed(void *, int, const char *text, float size, int, float *w) {
  *w = static_cast<float>(strlen(text)) * size * 0.5f;
}

std::string mutate(std::mt19937 &rng, std::string s) {
  static const char interesting[] = "*_~`[]()<>#|:-+>\\\n \t!x1.\"'";
  std::uniform_int_distribution<int> op(0, 6);
  int rounds = 1 + static_cast<int>(rng() % 8);
  for (int r = 0; r < rounds; r++) {
    size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (op(rng)) {
      case 0:
        if (!s.empty() && pos < s.size()) s[pos] = static_cast<char>(rng());
        break;
      case 1:
        s.insert(pos, 1, interesting[rng() % (sizeof interesting - 1)]);
        break;
      case 2:
        if (!s.empty() && pos < s.size()) s.erase(pos, 1 + rng() % 4);
        break;
      case 3: {  // splice a piece of another corpus entry
        std::string other = corpus[rng() % (sizeof corpus / sizeof *corpus)];
        size_t a = rng() % other.size();
        s.insert(pos, other.substr(a, rng() % 40));
        break;
      }
      case 4:  // repeat a marker
        s.insert(pos, std::string(1 + rng() % 64, interesting[rng() % (sizeof interesting - 1)]));
        break;
      case 5:
        if (!s.empty() && pos < s.size()) s[pos] = static_cast<char>(0x80 + rng() % 0x80);
        break;
      default:
        if (s.size() > 1) s.resize(rng() % s.size());
        break;
    }
  }
  if (s.size() > 8192) s.resize(8192);
  return s;
}

TEST(MarkdownFuzz, MutatedCorpusKeepsInvariants) {
  std::mt19937 rng(20261221);
  wick_doc_viewer *v = wick_doc_new();
  ASSERT_NE(v, nullptr);
  wick_doc_set_measure(v, measure_fixed, nullptr);
  std::vector<std::string> pool(std::begin(corpus), std::end(corpus));
  const int iterations = 6000;
  for (int i = 0; i < iterations; i++) {
    std::string input = mutate(rng, pool[rng() % pool.size()]);
    if (rng() % 16 == 0) pool.push_back(input);  // grow the corpus like a fuzzer keeps new inputs
    std::vector<char> exact(input.begin(), input.end());
    wick_md_doc d{};
    ASSERT_TRUE(wick_md_parse(&d, exact.data(), static_cast<int32_t>(exact.size())));
    std::string broken = md_check(d, static_cast<int32_t>(exact.size()));
    wick_md_free(&d);
    ASSERT_EQ(broken, "") << "input #" << i << ": " << ::testing::PrintToString(input);
    // The viewer lays out whatever the parser gave it, at a width that changes.
    ASSERT_TRUE(wick_doc_set_text(v, "fuzz.md", exact.empty() ? "" : exact.data(), static_cast<int64_t>(exact.size())));
    wick_doc_poll(v);
    wick_doc_layout(v, nullptr, nullptr, static_cast<float>(rng() % 900));
    ASSERT_GE(v->content_height, 48.0f) << ::testing::PrintToString(input);
  }
  wick_doc_free(v);
}

TEST(MarkdownFuzz, RandomBytes) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; i++) {
    std::vector<char> bytes(rng() % 2048);
    for (char &c : bytes) c = static_cast<char>(rng() % 4 ? "*_`[]()<>#|:-\n \\~"[rng() % 17] : rng());
    wick_md_doc d{};
    ASSERT_TRUE(wick_md_parse(&d, bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_EQ(md_check(d, static_cast<int32_t>(bytes.size())), "");
    wick_md_free(&d);
  }
}

}  // namespace
