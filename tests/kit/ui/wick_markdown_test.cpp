/*
 * Checks what wick_md_parse makes of Markdown by comparing a compact text dump of the document
 * with an expected string. Table rows go through parsed, which owns an exact-size copy of the
 * input and the document, then through md_check for the structural rules and md_dump for the
 * content. Plain tests read the blocks directly for details the dump leaves out, such as table
 * numbers, alignment and side container ranges. The last group feeds very long or deeply nested
 * text, where finishing with sound invariants matters more than the exact result.
 */
#include "kit/ui/wick_markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "md_dump.h"

namespace {

// Keeps a text and its parse result together for one test. The destructor releases the arrays even
// when an ASSERT leaves the test early.
struct parsed {
  std::vector<char> buf;  // exactly the text, so a read past the end is an ASan error
  wick_md_doc doc{};
  bool ok = false;
  explicit parsed(const std::string &text) : buf(text.begin(), text.end()) {
    // data() of an empty vector may be null, and null text is a case of its own (see
    // NullArgumentsAndReuse), so empty input goes in as a real pointer with length 0.
    ok = wick_md_parse(&doc, buf.empty() ? "" : buf.data(), static_cast<int32_t>(buf.size()));
  }
  ~parsed() { wick_md_free(&doc); }
  std::string dump() const { return md_dump(doc, std::string(buf.begin(), buf.end())); }
};

struct md_case {
  // Becomes the end of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char *name;
  const char *input;
  const char *expected;
};

class MarkdownBlocks : public ::testing::TestWithParam<md_case> {};

TEST_P(MarkdownBlocks, ParsesTo) {
  const md_case &c = GetParam();
  parsed p(c.input);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(md_check(p.doc, static_cast<int32_t>(p.buf.size())), "");
  EXPECT_EQ(p.dump(), c.expected) << "input: " << c.input;
}

// Expected strings list the blocks in order, with | between the pieces of a block, ~ for a soft
// break and ^ for a hard one. Some rows pin limits: nine digits make an ordered item but ten a
// paragraph, an info word is cut to 23 characters, and bullet levels stop at 6. A | can also be
// text: in table_escaped_pipe it begins a second piece of column 0.
const md_case block_cases[] = {
    {"empty", "", ""},
    {"blank_lines", "\n  \n\t\n", ""},
    {"paragraph", "hello world", "P{hello world}"},
    {"two_paragraphs", "a\n\nb", "P{a} P{b}"},
    {"soft_break", "a\nb", "P{a|~|b}"},
    {"hard_break_spaces", "a  \nb", "P{a|^|b}"},
    {"hard_break_backslash", "a\\\nb", "P{a|^|b}"},
    {"backslash_alone_removed", "\\\nb", "P{^|b}"},
    {"crlf", "a\r\nb\r\n", "P{a|~|b}"},
    {"seven_hashes", "####### x", "P{####### x}"},
    {"lone_hash", "#", "H1{}"},
    {"heading_closing_run", "## Title ##", "H2{Title}"},
    {"heading_keeps_glued_hash", "# C#", "H1{C#}"},
    {"heading_only_hashes", "# ###", "H1{}"},
    {"heading_no_space", "#x", "P{#x}"},
    {"heading_indent_4", "    # x", "P{# x}"},
    {"rule_dashes_spaced", "- - -", "R"},
    {"rule_stars", "***", "R"},
    {"rule_underscores", "___", "R"},
    {"two_dashes", "--", "P{--}"},
    {"mixed_rule_chars", "-*-", "P{-*-}"},
    {"fence", "```c\nint x;\n```", "Cc{int x;}"},
    {"fence_tilde", "~~~\na\nb\n~~~\nafter", "C{a\nb} P{after}"},
    {"fence_four_not_closed_by_three", "````\na\n```\nb", "C{a\n```\nb}"},
    {"fence_unclosed", "```\na\n\nb", "C{a\n\nb}"},
    {"fence_empty", "```\n```", "C{}"},
    {"fence_info_cut", "```abcdefghijklmnopqrstuvwxyz0123 rest\nx\n```", "Cabcdefghijklmnopqrstuvw{x}"},
    {"bullet", "- item", "B0{item}"},
    {"bullet_plus_star", "+ a\n* b", "B0{a} B0{b}"},
    {"bullet_empty", "-", "B0{}"},
    {"bullet_levels", "- a\n  - b\n              - c\n                    - d", "B0{a} B1{b} B6{c} B6{d}"},
    {"bullet_continuation", "- a\nb", "B0{a|~|b}"},
    {"task_ticked", "- [x] done", "T[x]{done}"},
    {"task_capital", "- [X] done", "T[x]{done}"},
    {"task_open", "- [ ] todo", "T[ ]{todo}"},
    {"task_box_glued", "- [x]done", "B0{[x]done}"},
    {"ordered", "3. three", "O3{three}"},
    {"ordered_paren_nine_digits", "123456789) x", "O123456789{x}"},
    {"ordered_ten_digits", "1234567890. x", "P{1234567890. x}"},
    {"ordered_glued", "1.x", "P{1.x}"},
    {"quote", "> hi", "Q1{hi}"},
    {"quote_depth", "> > deep", "Q2{deep}"},
    {"quote_continues", "> a\n> b", "Q1{a|~|b}"},
    {"quote_depth_change", "> a\n>> b", "Q1{a} Q2{b}"},
    {"quote_lazy_bullet", "> a\n- b", "Q1{a|~|- b}"},
    {"quote_ends_at_heading", "> a\n# h", "Q1{a} H1{h}"},
    {"quote_markers_only", "> a\n>", "Q1{a|~}"},
    {"paragraph_ends_at_quote", "a\n> b", "P{a} Q1{b}"},
    {"paragraph_ends_at_list", "a\n- b", "P{a} B0{b}"},
    {"paragraph_ends_at_fence", "a\n```\nc\n```", "P{a} C{c}"},
    {"table", "| a | b |\n|:--|--:|\n| 1 | 2 |", "TH2{<0>:a|<1>:b} TB2{<0>:1|<1>:2}"},
    {"table_no_outer_pipes", "a | b\n--- | ---\n1 | 2\nafter", "TH2{<0>:a|<1>:b} TB2{<0>:1|<1>:2} P{after}"},
    {"table_extra_cells_dropped", "a|b\n-|-\n1|2|3", "TH2{<0>:a|<1>:b} TB2{<0>:1|<1>:2}"},
    {"table_missing_cells", "a|b\n-|-\n1|", "TH2{<0>:a|<1>:b} TB2{<0>:1}"},
    {"table_bad_delimiter", "a|b\n-|x\n", "P{a|b|~|-|x}"},
    {"table_escaped_pipe", "a\\|b|c\n-|-", "TH2{<0>:a|<0>:|b|<1>:c}"},
    {"table_after_paragraph", "p\na|b\n-|-", "P{p} TH2{<0>:a|<1>:b}"},
    {"container_word_other", "::: middle\nx", "P{::: middle|~|x}"},
    {"container_close_alone", ":::\nx", "P{x}"},
};

// Names each test after its row, for example Table/MarkdownBlocks.ParsesTo/crlf.
INSTANTIATE_TEST_SUITE_P(Table, MarkdownBlocks, ::testing::ValuesIn(block_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Letters before a colon are the styles of a piece: s strong, e em, k strike, c code, l link with
// its target in parentheses; they combine, as in scl. code_span_longer_closer_run opens with one
// backtick and meets two: the first belongs to the content and the second closes. The row
// opener_before_space gives a bullet, because a star and a space at the line start are a list
// marker before emphasis is considered.
const md_case inline_cases[] = {
    {"strong", "a **b** c", "P{a |s:b| c}"},
    {"em_star", "*a*", "P{e:a}"},
    {"em_underscore", "_a_", "P{e:a}"},
    {"strike", "~~a~~", "P{k:a}"},
    {"single_tilde", "~a~", "P{~a~}"},
    {"intraword_underscore", "snake_case_name", "P{snake_case_name}"},
    {"em_holding_strong", "*a **b** c*", "P{e:a |se:b|e: c}"},
    {"strong_unclosed", "**a", "P{**a}"},
    {"opener_before_space", "* a*", "B0{a*}"},
    {"closer_after_space", "*a *", "P{*a *}"},
    {"code_span", "a `b` c", "P{a |c:b| c}"},
    {"code_span_trim", "`` `x` ``", "P{c:`x`}"},
    {"code_span_no_parse", "`*a*`", "P{c:*a*}"},
    {"code_span_unclosed", "``a`", "P{``a`}"},
    {"code_span_longer_closer_run", "`a``b`", "P{c:a`|b`}"},
    {"code_span_double_run_closes", "`a``", "P{c:a`}"},
    {"escape", "\\*a\\*", "P{*a|*}"},
    {"escape_letter_kept", "\\a", "P{\\a}"},
    {"link", "[text](http://x.y)", "P{l:text(http://x.y)}"},
    {"link_title_ignored", "[t]( <a.md> \"title\")", "P{l:t(a.md)}"},
    {"link_nested_parens", "[t](a(b)c) d", "P{l:t(a(b)c)| d}"},
    {"link_nested_brackets", "[a [b] c](u)", "P{l:a [b] c(u)}"},
    {"link_empty_text", "x[](u)y", "P{x|y}"},
    {"link_strong_code", "**[`c`](u)**", "P{scl:c(u)}"},
    {"link_unclosed", "[a](b", "P{[a](b}"},
    {"link_no_paren", "[a] (b)", "P{[a] (b)}"},
    {"autolink", "<https://a.b/c>", "P{l:https://a.b/c(https://a.b/c)}"},
    {"autolink_mail", "<mailto:x@y>", "P{l:mailto:x@y(mailto:x@y)}"},
    {"autolink_unclosed", "<https://a b>", "P{<|l:https://a(https://a)| b>}"},
    {"bare_url_trailing", "(see https://a.b/c).", "P{(see |l:https://a.b/c(https://a.b/c)|).}"},
    {"bare_url_glued", "xhttps://a.b", "P{xhttps://a.b}"},
    {"bare_url_scheme_only", "http://", "P{http://}"},
    {"heading_inline", "# a *b*", "H1{a |e:b}"},
};

// A second prefix keeps these names apart from the Table ones while the same test body runs.
INSTANTIATE_TEST_SUITE_P(Inline, MarkdownBlocks, ::testing::ValuesIn(inline_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Markdown, NullArgumentsAndReuse) {
  // Only the missing document is an error. Null text counts as empty even with a length of 5, so
  // the length alone must not cause a read.
  EXPECT_FALSE(wick_md_parse(nullptr, "x", 1));
  wick_md_doc d{};
  EXPECT_TRUE(wick_md_parse(&d, nullptr, 5));
  EXPECT_EQ(d.block_count, 0);
  EXPECT_TRUE(wick_md_parse(&d, "a\n\nb", 4));
  EXPECT_EQ(d.block_count, 2);
  // A second parse clears the first result and reuses the arrays.
  EXPECT_TRUE(wick_md_parse(&d, "# h", 3));
  EXPECT_EQ(d.block_count, 1);
  EXPECT_EQ(d.blocks[0].kind, WICK_MD_HEADING);
  wick_md_free(&d);
  // Free also resets the pointer, so the document keeps no stale address.
  EXPECT_EQ(d.blocks, nullptr);
  wick_md_free(nullptr);
}

TEST(Markdown, TableColumnsAlignmentAndNumbers) {
  std::string del = "|";
  std::string head = "|";
  // Builds 20 columns, column 1 centred and column 2 right-aligned. The comma keeps head += in the
  // same loop body, so both lines get equal column counts.
  for (int i = 0; i < 20; i++) del += i == 1 ? ":-:|" : i == 2 ? "--:|" : "---|", head += "h|";
  parsed p(head + "\n" + del + "\n\nx|y\n-|-\n");
  ASSERT_EQ(p.doc.block_count, 2);
  const wick_md_block &a = p.doc.blocks[0];
  // Columns past the sixteenth are dropped, but the table still parses as one.
  EXPECT_EQ(a.columns, 16);
  // -1 is the value for a delimiter without colons, 0 is centre and 1 is right.
  EXPECT_EQ(a.align[0], -1);
  EXPECT_EQ(a.align[1], 0);
  EXPECT_EQ(a.align[2], 1);
  // Tables are numbered from 0 in document order. Both have only a header row, hence one block
  // each.
  EXPECT_EQ(a.table, 0u);
  EXPECT_EQ(p.doc.blocks[1].table, 1u);
  EXPECT_EQ(p.doc.table_count, 2);
}

TEST(Markdown, SideContainers) {
  std::string text = "intro\n::: right Note title\ninside\n\n- item\n:::\nafter\n::: left\nopen to the end\n";
  parsed p(text);
  ASSERT_EQ(p.dump(), "P{intro} P{inside} B0{item} P{after} P{open to the end}");
  const wick_md_block *b = p.doc.blocks;
  // box is 0 outside a container, 1 in a left one and 2 in a right one; box_id counts the
  // containers from 1.
  EXPECT_EQ(b[0].box, 0);
  EXPECT_EQ(b[1].box, 2);
  EXPECT_EQ(b[1].box_id, 1);
  EXPECT_EQ(text.substr(b[1].box_title, b[1].box_title_len), "Note title");
  // The body range leaves out the marker lines and the LF before the closing one, but keeps the
  // blank line between its blocks.
  EXPECT_EQ(text.substr(b[1].box_start, b[1].box_len), "inside\n\n- item");
  // Both blocks carry the range of the whole container body, not their own.
  EXPECT_EQ(b[2].box_start, b[1].box_start);
  EXPECT_EQ(b[3].box, 0);
  EXPECT_EQ(b[4].box, 1);
  EXPECT_EQ(b[4].box_id, 2);
  EXPECT_EQ(b[4].box_title_len, 0);
  // Still open at the end of the text: the body runs to the end, final LF removed.
  EXPECT_EQ(text.substr(b[4].box_start, b[4].box_len), "open to the end");
}

TEST(Markdown, OpeningAContainerClosesTheOpenOne) {
  std::string text = "::: left A\none\n::: right B\ntwo";
  parsed p(text);
  ASSERT_EQ(p.doc.block_count, 2);
  EXPECT_EQ(p.doc.blocks[0].box_id, 1);
  // The second opening line ends the first body just as a closing line would, without the LF
  // before it.
  EXPECT_EQ(text.substr(p.doc.blocks[0].box_start, p.doc.blocks[0].box_len), "one");
  EXPECT_EQ(p.doc.blocks[1].box_id, 2);
  EXPECT_EQ(text.substr(p.doc.blocks[1].box_start, p.doc.blocks[1].box_len), "two");
}

// The extension counts in either case and must belong to the last path component, after either
// kind of slash. That rules out folder.md/file, and md fails because it has no dot.
TEST(Markdown, MarkdownPaths) {
  EXPECT_TRUE(wick_md_is_markdown_path("README.md"));
  EXPECT_TRUE(wick_md_is_markdown_path("a/b/NOTES.MARKDOWN"));
  EXPECT_TRUE(wick_md_is_markdown_path("x.Mdown"));
  EXPECT_TRUE(wick_md_is_markdown_path("c:\\docs\\x.mkd"));
  EXPECT_FALSE(wick_md_is_markdown_path("x.mdx"));
  EXPECT_FALSE(wick_md_is_markdown_path("folder.md/file"));
  EXPECT_FALSE(wick_md_is_markdown_path("folder.md\\file"));
  EXPECT_FALSE(wick_md_is_markdown_path("md"));
  EXPECT_FALSE(wick_md_is_markdown_path(nullptr));
}

// ---- Pathological inputs: each must finish (CTest's timeout bounds it) with sane invariants ----

std::string repeat(const std::string &s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; i++) out += s;
  return out;
}

TEST(MarkdownPathological, RepeatedUnmatchedOpenersOnOneHugeLine) {
  // Units that tempt a parser to look ahead for a closer. Searching the rest of the line afresh
  // for each of 200000 openers would take about 2 * 10^10 steps, so quadratic work shows up as a
  // very slow test.
  const char *units[] = {"`a ", "[a", "*a ", "_a ", "~~a ", "**a ", "<http://a", "[a](", "``a`", "\\", "](", "((("};
  for (const char *u : units) {
    std::string line = repeat(u, 200000);
    parsed p(line);
    ASSERT_TRUE(p.ok) << u;
    EXPECT_EQ(md_check(p.doc, static_cast<int32_t>(line.size())), "") << u;
    // No unit contains a line break, so the whole line has to stay one block.
    ASSERT_EQ(p.doc.block_count, 1) << u;
  }
}

TEST(MarkdownPathological, SixtyFiveThousandMarkers) {
  const char *markers[] = {"*", "_", "`", "[", "]", "(", ")", "#", ">", "-", "~", "|", ":", "\\"};
  for (const char *m : markers) {
    std::string text = repeat(m, 65000);
    parsed p(text);
    ASSERT_TRUE(p.ok) << m;
    EXPECT_EQ(md_check(p.doc, static_cast<int32_t>(text.size())), "") << m;
    // The same count as separate lines moves the load from inline scanning to the block rules,
    // where a lone - or # is already a block.
    std::string lines = repeat(std::string(m) + "\n", 65000);
    parsed q(lines);
    ASSERT_TRUE(q.ok) << m;
    EXPECT_EQ(md_check(q.doc, static_cast<int32_t>(lines.size())), "") << m;
  }
}

TEST(MarkdownPathological, DeepNestingIsBounded) {
  // Four openers in each of 5000 units put 20000 before the x, with the closers in reverse order
  // after it. Only the invariants are checked, not the resulting spans.
  std::string text = repeat("**_~~[", 5000) + "x" + repeat("](u)~~_**", 5000);
  parsed p(text);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(md_check(p.doc, static_cast<int32_t>(text.size())), "");
  std::string quotes = repeat(">", 60000) + " x";
  parsed q(quotes);
  ASSERT_EQ(q.doc.block_count, 1);
  // Each > adds a level without a space between them. The value 60000 would not fit a signed
  // 16-bit field.
  EXPECT_EQ(q.doc.blocks[0].level, 60000);
}

TEST(MarkdownPathological, ManyBlocksGrowTheArrays) {
  std::string text = repeat("- a\n", 100000);
  parsed p(text);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.doc.block_count, 100000);
  // Each item holds one span, so both arrays must grow to 100000 entries with nothing dropped.
  EXPECT_EQ(p.doc.span_count, 100000);
}

}  // namespace
