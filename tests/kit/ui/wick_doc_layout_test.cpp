// Markdown layout with a fixed advance of 7 px per byte (any face and size), so positions are exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/ui/wick_doc.h"

namespace {

// Lays out short Markdown texts and compares the resulting runs, boxes and anchors with positions
// worked out by hand from the 7 px advance. Each test builds a laid object, whose constructor sets
// the measure callback, hands over the text, polls so the viewer takes it, and lays it out, in
// that order. The tests then look runs up by text and boxes by kind. The advance counts bytes, so
// a three-byte character is 21 px wide.
void measure_fixed(void *, int, const char *text, float, int, float *w) { *w = 7.0f * static_cast<float>(strlen(text)); }

// Owns its viewer, so pointers from box() are good only while the laid object lives.
struct laid {
  wick_doc_viewer *v = wick_doc_new();
  explicit laid(const std::string &md, float width = 800) {
    wick_doc_set_measure(v, measure_fixed, nullptr);
    wick_doc_set_text(v, "t.md", md.data(), static_cast<int64_t>(md.size()));
    wick_doc_poll(v);
    wick_doc_layout(v, nullptr, nullptr, width);
  }
  ~laid() { wick_doc_free(v); }
  std::string run_text(int i) const {
    return std::string(v->run_text + v->runs[i].text_off, static_cast<size_t>(v->runs[i].text_len));
  }
  // Matches a whole run, so a word inside a longer line is not found. Gives -1 when there is no
  // match.
  int find_run(const std::string &s) const {
    for (int i = 0; i < v->run_count; i++)
      if (run_text(i) == s) return i;
    return -1;
  }
  // nth drops only on boxes of the wanted kind, because && skips the decrement for others: nth 1
  // passes the first match and returns the second.
  const wick_doc_box *box(int kind, int nth = 0) const {
    for (int i = 0; i < v->box_count; i++)
      if (v->boxes[i].kind == kind && nth-- == 0) return &v->boxes[i];
    return nullptr;
  }
  float max_right() const {
    float r = 0;
    for (int i = 0; i < v->run_count; i++) r = std::max(r, v->runs[i].x + v->runs[i].w);
    return r;
  }
};

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += i ? " word" : "word";
  return s;
}

TEST(DocLayout, ContentWidthFollowsTheViewUpTo720) {
  laid narrow(words(200), 500);
  EXPECT_LE(narrow.max_right(), 22 + 456 + 0.01f);
  // The 500 px view less two 22 px margins leaves 456. A word with its space is 35 px, so a full
  // line falls short by less than 40.
  EXPECT_GT(narrow.max_right(), 22 + 456 - 40);
  laid wide(words(400), 2000);
  EXPECT_LE(wide.max_right(), 22 + 720 + 0.01f);
  EXPECT_GT(wide.max_right(), 22 + 720 - 40);
  EXPECT_EQ(wide.v->runs[0].x, 22);
  EXPECT_EQ(wide.v->runs[0].y, 20);
  // Runs merge whole stretches of a line: one run per wrapped line.
  EXPECT_EQ(wide.run_text(0).substr(0, 10), "word word ");
}

TEST(DocLayout, AViewNarrowerThanTheMarginsHasNoNegativeSizes) {
  // The two margins take 44 px, which would leave -24 here. The text has a table, a side
  // container, a rule and a code block so that their boxes are checked.
  laid l("| a | b |\n|---|---|\n| 1 | 2 |\n\n::: right T\nx\n:::\n\n---\n\n```\ncode\n```", 20);
  for (int i = 0; i < l.v->box_count; i++) {
    EXPECT_GE(l.v->boxes[i].w, 0) << "box " << i << " kind " << l.v->boxes[i].kind;
    EXPECT_GE(l.v->boxes[i].h, 0) << "box " << i;
  }
}

TEST(DocLayout, LongWordsStayOnOneLineInWholePieces) {
  std::string word(2000, 'w');
  laid l(word, 500);
  ASSERT_GE(l.v->run_count, 1);
  float total = 0;
  for (int i = 0; i < l.v->run_count; i++) {
    EXPECT_EQ(l.v->runs[i].y, 20);
    total += l.v->runs[i].w;
  }
  EXPECT_EQ(total, 14000);  // overflows the right limit; no break inside the word
  // Pieces never split a character.
  std::string wide;
  for (int i = 0; i < 400; i++) wide += "\xE2\x82\xAC";  // 1200 bytes, 3 per character
  laid u(wide, 500);
  int32_t sum = 0;
  for (int i = 0; i < u.v->run_count; i++) sum += u.v->runs[i].text_len;
  EXPECT_EQ(sum, 1200);
  EXPECT_EQ(u.run_text(0).size() % 3, 0u);
}

TEST(DocLayout, HardBreaks) {
  laid two("a\\\n\\\nb");
  int b = two.find_run("b");
  ASSERT_GE(b, 0);
  // The lines are a, an empty one and b: two line heights of 23 px.
  EXPECT_EQ(two.v->runs[b].y, 20 + 2 * 23);
  laid lead("\\\nb");
  // A break before the first text adds no empty line.
  EXPECT_EQ(lead.v->runs[lead.find_run("b")].y, 20);
}

TEST(DocLayout, HeadingSpacingAndAnchors) {
  laid first("# Top\n\ntext");
  ASSERT_EQ(first.v->anchor_count, 1);
  EXPECT_EQ(first.v->anchors[0].y, 20);
  EXPECT_EQ(first.v->runs[first.find_run("Top")].y, 20);
  // Paragraph bottom 43 + gap 12, then 22 above a level-1 heading.
  laid after("text\n\n# Head");
  EXPECT_EQ(after.v->anchors[0].y, 43 + 12 + 22);
  EXPECT_EQ(after.v->runs[after.find_run("Head")].y, 77);
  const wick_doc_box *rule = after.box(WICK_DOC_BOX_RULE);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->arg, 0);
  EXPECT_FLOAT_EQ(rule->y, 77 + 30 * 1.32f + 4);
}

TEST(DocLayout, ListThenParagraphGetsEightMore) {
  laid l("- item\n\nafter");
  int a = l.find_run("after");
  ASSERT_GE(a, 0);
  // One 23 px line, 4 px after the item and the 8 extra put the paragraph at 55.
  EXPECT_EQ(l.v->runs[a].y, 20 + 23 + 4 + 8);
  const wick_doc_box *bullet = l.box(WICK_DOC_BOX_BULLET);
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->x, 22 + 26 - 15);
  EXPECT_EQ(bullet->y, 29);
  laid num("7. seven");
  int n = num.find_run("7.");
  ASSERT_GE(n, 0);
  // The number is right-aligned: its 14 px end 7 px before the item text at 48.
  EXPECT_EQ(num.v->runs[n].x + num.v->runs[n].w, 22 + 26 - 7);
}

TEST(DocLayout, Tables) {
  laid small("|a|b|c|\n|-|-|-|\n|1|2|3|");
  const wick_doc_box *line = small.box(WICK_DOC_BOX_TABLE_LINE);
  ASSERT_NE(line, nullptr);
  // One-byte cells are narrower than the 48 px column minimum.
  EXPECT_EQ(line->w, 3 * 48);
  EXPECT_EQ(line->arg, 1);
  EXPECT_NE(small.box(WICK_DOC_BOX_TABLE_HEAD), nullptr);
  // Natural widths summing to twice W are scaled to W (W = 456 in a 500-px view).
  std::string cell(456 / 7, 'x');  // each column about W / 2 wide naturally
  // 65 bytes make 455 px, so the two columns want at least 910 px and must shrink to 456.
  laid big("|" + cell + "|" + cell + "|\n|-|-|\n", 500);
  EXPECT_NEAR(big.box(WICK_DOC_BOX_TABLE_LINE)->w, 456, 0.01);
  // A right-aligned single-line cell ends 10 px before its column's right edge.
  laid right("|h|\n|--:|\n|ab|");
  int ab = right.find_run("ab");
  ASSERT_GE(ab, 0);
  EXPECT_FLOAT_EQ(right.v->runs[ab].x + right.v->runs[ab].w, 22 + 48 - 10);
}

TEST(DocLayout, SideContainers) {
  laid r("::: right\nshort\n:::");
  const wick_doc_box *side = r.box(WICK_DOC_BOX_SIDE);
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->w, 78);  // 5 * 7 + 24 is narrower than the minimum
  EXPECT_FLOAT_EQ(side->x + side->w, 22 + 720);
  laid t("::: right Title text\nshort words here\n:::");
  side = t.box(WICK_DOC_BOX_SIDE);
  // The title asks for 70 + 90 = 160 px, the body for 112 + 24 = 136; the wider wins.
  EXPECT_EQ(side->w, std::max(10 * 7 + 90.0f, 16 * 7 + 24.0f));
  EXPECT_FLOAT_EQ(side->x + side->w, 22 + 720);
  laid l("::: left\n" + words(300) + "\n:::");
  side = l.box(WICK_DOC_BOX_SIDE);
  EXPECT_NEAR(side->w, 720 * 0.78f, 36);  // wrapped lines fill the width to within a word
  EXPECT_EQ(side->x, 22);
}

TEST(DocLayout, Slugs) {
  laid l("# Hello World!\n\n## Hello World\n\n### " + std::string(80, 'A'));
  ASSERT_EQ(l.v->anchor_count, 3);
  EXPECT_STREQ(l.v->anchors[0].slug, "hello-world");
  // Punctuation is dropped, and a repeated heading keeps the same slug with no number added.
  EXPECT_STREQ(l.v->anchors[1].slug, "hello-world");
  EXPECT_EQ(strlen(l.v->anchors[2].slug), 63u);
}

TEST(DocLayout, CodeBlocksAreClippedLinesAndQuotesHaveBars) {
  laid l("```\nline one\n\nline three\n```\n\n> q");
  const wick_doc_box *code = l.box(WICK_DOC_BOX_CODE);
  ASSERT_NE(code, nullptr);
  int one = l.find_run("line one"), three = l.find_run("line three");
  ASSERT_GE(one, 0);
  ASSERT_GE(three, 0);
  EXPECT_EQ(l.v->runs[one].y, 20 + 22);
  EXPECT_EQ(l.v->runs[three].y, 20 + 22 + 2 * 19);
  EXPECT_EQ(l.v->runs[one].box, 0);
  // 22 px on top, three lines of 19 counting the blank one, and 8 below make 87.
  EXPECT_EQ(code->h, 22 + 3 * 19 + 8);
  EXPECT_NE(l.box(WICK_DOC_BOX_QUOTE_BAR), nullptr);
  EXPECT_NE(l.box(WICK_DOC_BOX_QUOTE), nullptr);
}

TEST(DocLayout, EmptyDocument) {
  laid l("");
  EXPECT_EQ(l.v->content_height, 48);
  EXPECT_EQ(l.v->run_count, 0);
  EXPECT_TRUE(l.v->layout_valid);
}

}  // namespace
