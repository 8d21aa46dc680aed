// wick_markdown: a small line-oriented Markdown dialect parsed into flat block and span lists.
//
// No nesting of blocks (a list item or a quote is one block with a level), no setext headings, no
// indented code, no HTML, no reference links; side containers open with "::: left" / "::: right".
// Every block and span holds byte offsets into the caller's text, which must outlive the document.
// Any thread (one document per call). Depends on: nothing.
//
// Limits of hostile input: inline scanning is linear per line (failed closer searches are remembered),
// inline nesting is at most four levels (strong, emphasis, strike, link), a table has at most 16 columns.
#pragma once

#include <cstdint>

enum {
  WICK_MD_PARAGRAPH = 0,
  WICK_MD_HEADING = 1,
  WICK_MD_BULLET = 2,
  WICK_MD_ORDERED = 3,
  WICK_MD_TASK = 4,
  WICK_MD_QUOTE = 5,
  WICK_MD_CODE = 6,
  WICK_MD_RULE = 7,
  WICK_MD_TABLE_ROW = 8,
};

enum {
  WICK_MD_STRONG = 1,
  WICK_MD_EM = 2,
  WICK_MD_CODE_SPAN = 4,
  WICK_MD_LINK = 8,
  WICK_MD_STRIKE = 16,
  WICK_MD_SOFT_BREAK = 32,
  WICK_MD_HARD_BREAK = 64,
};

enum { WICK_MD_MAX_COLUMNS = 16, WICK_MD_INFO_BYTES = 24 };

struct wick_md_block {
  int32_t kind;
  int32_t level;      // heading 1-6; list nesting 0-6; quote depth
  uint32_t number;    // ordered item's own number
  uint8_t ticked;     // task item: [x]
  uint8_t header;     // table row: the header row
  int32_t columns;    // table row: 1-16
  uint32_t table;     // table row: the table's number, 0 for the first
  int32_t align[WICK_MD_MAX_COLUMNS];  // -1 left, 0 centre, 1 right
  int32_t first_span;
  int32_t span_count;
  char info[WICK_MD_INFO_BYTES];  // code block: info string, NUL-terminated
  int32_t box;        // side container: 0 none, 1 left, 2 right
  int32_t box_id;     // 1 for the document's first container, 0 outside
  int32_t box_title, box_title_len;
  int32_t box_start, box_len;  // the container's whole body, set when it closes
};

struct wick_md_span {
  int32_t flags;
  int32_t start;
  int32_t length;  // 0 only for break spans
  int32_t link_start, link_len;
  int32_t column;  // table column of the cell
};

// Zero-initialised means empty.
struct wick_md_doc {
  wick_md_block *blocks;
  int32_t block_count, block_capacity;
  wick_md_span *spans;
  int32_t span_count, span_capacity;
  int32_t table_count;
};

// Clears the document first (without freeing: free an earlier result with wick_md_free). NULL text gives
// an empty document and true; running out of memory gives false with the document freed and zeroed.
bool wick_md_parse(wick_md_doc *doc, const char *text, int32_t length);
void wick_md_free(wick_md_doc *doc);
// The extension after the last "." (behind the last "/" and backslash) is md, markdown, mdown or mkd.
bool wick_md_is_markdown_path(const char *path);
