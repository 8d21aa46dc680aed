// Document viewer: Markdown layout into text runs, boxes and heading anchors.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/draw/wick_text.h"
#include "kit/ui/wick_doc_internal.h"

namespace {

enum { WORD_PIECE = 511, CODE_LINE_BYTES = 1023, TITLE_BYTES = 159 };

// Doubles the capacity when full, so boxes go 256, 512, 1024. realloc copies raw bytes, so T must
// be trivially copyable, and it may move the array, so callers keep indexes rather than pointers
// across a call.
template <class T>
bool grow(T **items, int32_t count, int32_t *capacity, int32_t first) {
  if (count < *capacity) return true;
  int32_t cap = *capacity ? *capacity * 2 : first;
  T *next = static_cast<T *>(realloc(*items, sizeof(T) * static_cast<size_t>(cap)));
  // A failed realloc leaves the old array and its capacity as they were, so the items laid out so
  // far stay usable.
  if (!next) return false;
  *items = next;
  *capacity = cap;
  return true;
}

struct space_entry {
  int face, weight;
  float size, width;
};

// Working state of one layout pass. L and W are the left edge and width of the current column, and
// pen is the y where the next block starts. A side container narrows L and W, and closing it
// restores them.
struct layout {
  wick_doc_viewer *v;
  float L, W;
  float pen;
  bool prev_list;
  space_entry spaces[8];
  int space_count;
  // The open side container.
  int box_kind, box_id;
  // Indexes of the container's own box and of the first run and box inside it; what lies from
  // there to the current counts is measured and shifted on closing.
  int side_box, side_first_run, side_first_box;
  float outer_L, outer_W, side_min_w;
};

bool is_list(int kind) { return kind == WICK_MD_BULLET || kind == WICK_MD_ORDERED || kind == WICK_MD_TASK; }

// Subtracts the width of "xx" from that of "x x", so the gap includes what the font does around a
// space. Eight styles are cached for the pass; further ones are measured again each time.
float space_width(layout *lay, int face, int weight, float size) {
  for (int i = 0; i < lay->space_count; i++)
    if (lay->spaces[i].face == face && lay->spaces[i].weight == weight && lay->spaces[i].size == size)
      return lay->spaces[i].width;
  float w = wick_doc_measure(lay->v, face, "x x", 3, size, weight) - wick_doc_measure(lay->v, face, "xx", 2, size, weight);
  // The negated test also catches NaN. The fallback is 3.92 px at size 14, so words do not run
  // together.
  if (!(w > 0.5f)) w = size * 0.28f;
  if (lay->space_count < 8) lay->spaces[lay->space_count++] = {face, weight, size, w};
  return w;
}

// Returns the new box's index, or -1 when memory runs out, which callers that fill in a size later
// must check. The meaning of arg depends on the kind: a block index for side, code and quote
// boxes, a variant for others.
int wick_doc_add_box(wick_doc_viewer *v, int kind, int arg, float x, float y, float w, float h) {
  if (!grow(&v->boxes, v->box_count, &v->box_capacity, 256)) return -1;
  v->boxes[v->box_count] = {kind, arg, x, y, w, h};
  return v->box_count++;
}

bool append_text(wick_doc_viewer *v, const char *bytes, int32_t n) {
  if (v->run_text_len + n + 1 > v->run_text_cap) {
    int32_t cap = v->run_text_cap ? v->run_text_cap : 4096;
    while (cap < v->run_text_len + n + 1) cap *= 2;
    // The buffer may move here, which is why runs refer to their text by offset.
    char *next = static_cast<char *>(realloc(v->run_text, static_cast<size_t>(cap)));
    if (!next) return false;
    v->run_text = next;
    v->run_text_cap = cap;
  }
  memcpy(v->run_text + v->run_text_len, bytes, static_cast<size_t>(n));
  v->run_text_len += n;
  v->run_text[v->run_text_len] = 0;
  return true;
}

struct run_style {
  int face, weight, tone, flags;
  float size, h;
  int32_t link_start, link_len;
};

// Appends a word as a run, or joins it to the last run when it continues the same stretch of one line.
void wick_doc_add_run(layout *lay, const run_style &st, float x, float y, float w, const char *bytes, int32_t n,
                      bool spaced, float space_w, int block) {
  wick_doc_viewer *v = lay->v;
  if (v->run_count > 0) {
    wick_doc_run &last = v->runs[v->run_count - 1];
    // Joining needs the same line, style, link and block, text that ends the buffer, and a start
    // within half a pixel of the expected one. With the last run at x 22, width 30 and a 4 px
    // space, a word at 56 joins; if it is 25 wide, the run becomes 59 wide.
    if (last.y == y && last.face == st.face && last.weight == st.weight && last.size == st.size &&
        last.tone == st.tone && last.flags == st.flags && last.link_start == st.link_start && last.box == -1 &&
        last.text_off + last.text_len == v->run_text_len && last.block == block &&
        std::fabs(last.x + last.w + (spaced ? space_w : 0) - x) <= 0.5f) {
      int32_t before = v->run_text_len;
      if ((!spaced || append_text(v, " ", 1)) && append_text(v, bytes, n)) {
        last.text_len += v->run_text_len - before;
        last.w = x + w - last.x;
      } else {
        // When the space went in but the word did not, the text is rolled back so the run's length
        // still matches the buffer.
        v->run_text_len = before;
        if (v->run_text) v->run_text[before] = 0;
      }
      return;
    }
  }
  if (!grow(&v->runs, v->run_count, &v->run_capacity, 512)) return;
  int32_t off = v->run_text_len;
  if (!append_text(v, bytes, n)) return;
  v->runs[v->run_count++] = {x, y, w, st.h, st.size, st.face, st.weight, st.tone, st.flags, off, n,
                             st.link_start, st.link_len, -1, block};
}

struct span_result {
  float bottom;
  int lines;
};

// Lays out the spans of one block (or of one table cell with column >= 0) with word wrap.
span_result wick_doc_layout_spans(layout *lay, int block, int column, float left, float right, float top, int face,
                                  float size, int weight, int tone, float lh) {
  wick_doc_viewer *v = lay->v;
  const wick_md_block &b = v->md.blocks[block];
  float x = left, y = top;
  int lines = 1;
  // pending means white space was seen since the last word. It outlives a span, so "a " followed
  // by a bold "b" keeps its gap, while "a" and "b" in adjoining spans touch. placed means some
  // word is already down.
  bool pending = false, placed = false;
  for (int32_t si = b.first_span; si < b.first_span + b.span_count; si++) {
    const wick_md_span &sp = v->md.spans[si];
    if (column >= 0 && sp.column != column) continue;
    if (sp.flags & WICK_MD_HARD_BREAK) {
      // A hard break before the first word is ignored, so a block does not open with a blank line.
      if (placed) {
        x = left;
        y += lh;
        lines++;
      }
      pending = false;
      continue;
    }
    if (sp.flags & WICK_MD_SOFT_BREAK) {
      pending = true;
      continue;
    }
    run_style st = {face, weight, tone, sp.flags & ~(WICK_MD_SOFT_BREAK | WICK_MD_HARD_BREAK), size, lh, -1, 0};
    bool code = sp.flags & WICK_MD_CODE_SPAN;
    if (code) {
      st.face = WICK_DOC_FACE_MONO;
      st.size = size * 0.88f;
      st.tone = WICK_DOC_TONE_CODE;
    }
    // Tested after code, so a code span inside a link takes the link tone but keeps the mono face
    // and the 0.88 size.
    if (sp.flags & WICK_MD_LINK) {
      st.tone = WICK_DOC_TONE_LINK;
      st.link_start = sp.link_start;
      st.link_len = sp.link_len;
    }
    if (sp.flags & WICK_MD_STRONG) st.weight = 700;
    float sw = space_width(lay, st.face, st.weight, st.size);
    const char *t = v->text + sp.start;
    int32_t n = sp.length;
    for (int32_t i = 0; i < n;) {
      if (t[i] == ' ' || t[i] == '\t' || t[i] == '\n') {
        pending = true;
        i++;
        continue;
      }
      int32_t j = i;
      while (j < n && t[j] != ' ' && t[j] != '\t' && t[j] != '\n') j++;
      // Long words go in pieces that never split a character.
      for (int32_t a = i; a < j;) {
        int32_t piece = std::min<int32_t>(j - a, WORD_PIECE);
        if (piece < j - a) {
          int32_t whole = static_cast<int32_t>(wick_doc_utf8_whole(t + a, static_cast<size_t>(piece)));
          // A piece of zero bytes would leave the loop standing still, so the raw cut is kept
          // then.
          if (whole > 0) piece = whole;
        }
        float w = wick_doc_measure(v, st.face, t + a, piece, st.size, st.weight);
        float wx = x;
        bool spaced = false;
        // A gap, and with it a wrap, needs pending white space and something already on the line.
        // White space at the start of a line thus takes no width, and later pieces of a long word
        // follow flush because pending is cleared after the first.
        if (pending && x > left) {
          wx = x + sw;
          spaced = true;
          if (wx + w > right) {
            x = left;
            y += lh;
            lines++;
            wx = left;
            spaced = false;
          }
        }
        wick_doc_add_run(lay, st, wx, y, w, t + a, piece, spaced, sw, block);
        // Words of one code span on a line share a box reaching 3 px past the text on both sides.
        // A word at 100, 40 wide, gives a box from 97 to 143. After a 7 px space the next word is
        // at 147, and 143 is past 147 - 7 - 4 = 136, so the box is widened.
        if (code) {
          wick_doc_box *last = v->box_count ? &v->boxes[v->box_count - 1] : nullptr;
          if (last && last->kind == WICK_DOC_BOX_INLINE_CODE && last->y == y + 1 &&
              last->x + last->w >= wx - (spaced ? sw : 0) - 4)
            last->w = wx + w + 3 - last->x;
          else
            wick_doc_add_box(v, WICK_DOC_BOX_INLINE_CODE, 0, wx - 3, y + 1, w + 6, lh - 2);
        }
        x = wx + w;
        placed = true;
        pending = false;
        a += piece;
      }
      i = j;
    }
  }
  return {top + lh * static_cast<float>(lines), lines};
}

// Stores pen as the heading's top and builds a slug: ASCII letters go to lower case, digits, '-',
// '_' and bytes from 0x80 up are kept, spaces and line breaks become '-', and the rest is dropped.
// "What's New?" gives "whats-new". The text is cut at 63 bytes.
void wick_doc_add_anchor(layout *lay, int block) {
  wick_doc_viewer *v = lay->v;
  if (!grow(&v->anchors, v->anchor_count, &v->anchor_capacity, 32)) return;
  wick_doc_anchor &a = v->anchors[v->anchor_count++];
  a.y = lay->pen;
  int n = 0;
  const wick_md_block &b = v->md.blocks[block];
  for (int32_t si = b.first_span; si < b.first_span + b.span_count && n < 63; si++) {
    const wick_md_span &sp = v->md.spans[si];
    if (sp.flags & (WICK_MD_SOFT_BREAK | WICK_MD_HARD_BREAK)) {
      a.slug[n++] = '-';
      continue;
    }
    for (int32_t k = 0; k < sp.length && n < 63; k++) {
      unsigned char c = static_cast<unsigned char>(v->text[sp.start + k]);
      if (c == ' ')
        a.slug[n++] = '-';
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c >= 0x80)
        a.slug[n++] = static_cast<char>(c);
      else if (c >= 'A' && c <= 'Z')
        a.slug[n++] = static_cast<char>(c + 32);
    }
  }
  a.slug[n] = 0;
}

// Starts a container at 78 percent of the column, on the left for box 1 and on the right
// otherwise, and points L and W at its inside. At W 720 it is 561.6 wide with 537.6 for content.
// Height stays 0 and width provisional until wick_doc_close_side.
void open_side(layout *lay, int block) {
  wick_doc_viewer *v = lay->v;
  const wick_md_block &b = v->md.blocks[block];
  float D = lay->W * 0.78f;
  float x = b.box == 1 ? lay->L : lay->L + lay->W - D;
  lay->box_kind = b.box;
  lay->box_id = b.box_id;
  lay->side_box = wick_doc_add_box(v, WICK_DOC_BOX_SIDE, block, x, lay->pen, D, 0);
  lay->side_first_run = v->run_count;
  lay->side_first_box = v->box_count;
  lay->side_min_w = 78;
  if (b.box_title_len > 0) {
    int32_t n = std::min(b.box_title_len, static_cast<int32_t>(TITLE_BYTES));
    lay->side_min_w = wick_doc_measure(v, WICK_DOC_FACE_BODY, v->text + b.box_title, n, 12, 400) + 12 + 78;
  }
  lay->outer_L = lay->L;
  lay->outer_W = lay->W;
  lay->pen += 28;
  lay->L = x + 12;
  lay->W = std::max(0.0f, D - 24);
  lay->prev_list = false;
}

// Shrinks the container to what was laid out in it. L and W are restored first, because the 78
// percent cap and the right edge used below are those of the outer column.
void wick_doc_close_side(layout *lay) {
  wick_doc_viewer *v = lay->v;
  int kind = lay->box_kind;
  lay->box_kind = lay->box_id = 0;
  lay->L = lay->outer_L;
  lay->W = lay->outer_W;
  if (lay->side_box < 0) return;
  wick_doc_box &side = v->boxes[lay->side_box];
  float bottom = side.y + 12, right = side.x + 12;
  for (int32_t i = lay->side_first_run; i < v->run_count; i++) {
    bottom = std::max(bottom, v->runs[i].y + v->runs[i].h);
    right = std::max(right, v->runs[i].x + v->runs[i].w);
  }
  for (int32_t i = lay->side_first_box; i < v->box_count; i++) {
    bottom = std::max(bottom, v->boxes[i].y + v->boxes[i].h);
    right = std::max(right, v->boxes[i].x + v->boxes[i].w);
  }
  side.h = bottom + 8 - side.y;
  side.w = std::min(lay->W * 0.78f, std::max(lay->side_min_w, right - side.x + 12));
  // Content was placed for the provisional width, so a right-hand container moves right by what it
  // lost. Opened at 180.4 in a column ending at 742 and shrunk to 200, it moves by 361.6 to x 542,
  // and its runs and boxes go along.
  if (kind == 2) {
    float dx = lay->L + lay->W - (side.x + side.w);
    side.x += dx;
    for (int32_t i = lay->side_first_run; i < v->run_count; i++) v->runs[i].x += dx;
    for (int32_t i = lay->side_first_box; i < v->box_count; i++) v->boxes[i].x += dx;
  }
  lay->pen = side.y + side.h + 12;
  lay->side_box = -1;
}

// Natural column widths of one table (rows first..last), scaled to fit W.
void wick_doc_table_widths(layout *lay, int first, int last, int cols, float *widths) {
  wick_doc_viewer *v = lay->v;
  float natural[WICK_MD_MAX_COLUMNS] = {};
  for (int r = first; r <= last; r++) {
    const wick_md_block &b = v->md.blocks[r];
    float cell[WICK_MD_MAX_COLUMNS] = {};
    for (int32_t si = b.first_span; si < b.first_span + b.span_count; si++) {
      const wick_md_span &sp = v->md.spans[si];
      if (sp.column < 0 || sp.column >= cols || sp.length <= 0) continue;
      bool code = sp.flags & WICK_MD_CODE_SPAN;
      int weight = (b.header || (sp.flags & WICK_MD_STRONG)) ? 700 : 400;
      int32_t n = std::min(sp.length, static_cast<int32_t>(WORD_PIECE));
      cell[sp.column] += wick_doc_measure(v, code ? WICK_DOC_FACE_MONO : WICK_DOC_FACE_BODY, v->text + sp.start, n,
                                          13.5f, weight);
    }
    for (int c = 0; c < cols; c++) natural[c] = std::max(natural[c], cell[c]);
  }
  float sum = 0;
  for (int c = 0; c < cols; c++) sum += widths[c] = std::max(natural[c] + 20, 48.0f);
  // Too wide a table shrinks in proportion: natural widths 300 and 600 become 320 and 620 with
  // padding, and at W 720 about 245 and 475.
  if (sum > lay->W && sum > 0)
    for (int c = 0; c < cols; c++) widths[c] *= lay->W / sum;
}

// Takes all following rows of the same table and container at once, since the column widths depend
// on every row. Returns the index of the last row, so the caller's loop goes on after the table.
int layout_table(layout *lay, int first) {
  wick_doc_viewer *v = lay->v;
  const wick_md_doc &md = v->md;
  int last = first;
  while (last + 1 < md.block_count && md.blocks[last + 1].kind == WICK_MD_TABLE_ROW &&
         md.blocks[last + 1].table == md.blocks[first].table && md.blocks[last + 1].box == md.blocks[first].box &&
         md.blocks[last + 1].box_id == md.blocks[first].box_id)
    last++;
  int cols = std::clamp(md.blocks[first].columns, 1, static_cast<int>(WICK_MD_MAX_COLUMNS));
  float widths[WICK_MD_MAX_COLUMNS];
  wick_doc_table_widths(lay, first, last, cols, widths);
  float T = 0;
  for (int c = 0; c < cols; c++) T += widths[c];
  float t = lay->pen, row_bottom = t;
  for (int r = first; r <= last; r++) {
    const wick_md_block &b = md.blocks[r];
    int head = b.header ? wick_doc_add_box(v, WICK_DOC_BOX_TABLE_HEAD, 0, lay->L, t, T, 0) : -1;
    row_bottom = t + 23;
    float cx = lay->L;
    for (int c = 0; c < cols; c++) {
      int32_t run0 = v->run_count, box0 = v->box_count;
      span_result res = wick_doc_layout_spans(lay, r, c, cx + 10, cx + widths[c] - 10, t + 5, WICK_DOC_FACE_BODY, 13.5f,
                                              b.header ? 700 : 400, b.header ? WICK_DOC_TONE_HEADING : WICK_DOC_TONE_BODY,
                                              21);
      // The tallest cell sets the row height. One line gives 5 + 21 + 5 = 31 px, then a 1 px line,
      // so the next row starts 32 lower.
      row_bottom = std::max(row_bottom, res.bottom + 5);
      int align = b.align[c];
      // Alignment 0 centres and 1 moves right; other values stay left, as do cells that wrapped,
      // since one dx cannot align lines of different lengths. In a 120 px column, 40 px of text
      // leaves 60 free: dx is 30 or 60.
      if (res.lines == 1 && v->run_count > run0 && (align == 0 || align == 1)) {
        const wick_doc_run &lr = v->runs[v->run_count - 1];
        float free_w = std::max(0.0f, widths[c] - 20 - (lr.x + lr.w - (cx + 10)));
        float dx = align == 0 ? free_w / 2 : free_w;
        for (int32_t i = run0; i < v->run_count; i++) v->runs[i].x += dx;
        for (int32_t i = box0; i < v->box_count; i++) v->boxes[i].x += dx;
      }
      cx += widths[c];
    }
    if (head >= 0) v->boxes[head].h = row_bottom - t;
    wick_doc_add_box(v, WICK_DOC_BOX_TABLE_LINE, b.header ? 1 : 0, lay->L, row_bottom, T, 1);
    t = row_bottom + 1;
  }
  lay->pen = row_bottom + 15;
  return last;
}

void layout_code(layout *lay, int block) {
  wick_doc_viewer *v = lay->v;
  const wick_md_block &b = v->md.blocks[block];
  int box = wick_doc_add_box(v, WICK_DOC_BOX_CODE, block, lay->L, lay->pen, lay->W, 0);
  float y = lay->pen + 22;
  run_style st = {WICK_DOC_FACE_MONO, 400, WICK_DOC_TONE_BODY, 0, 12.5f, 19, -1, 0};
  if (b.span_count > 0) {
    const wick_md_span &sp = v->md.spans[b.first_span];
    const char *t = v->text + sp.start;
    int32_t n = sp.length;
    // The bound includes n, so empty text still counts as one line and text ending in a newline
    // gets an empty last line.
    for (int32_t i = 0; i <= n;) {
      int32_t j = i;
      while (j < n && t[j] != '\n') j++;
      int32_t len = j - i;
      if (len > CODE_LINE_BYTES) len = static_cast<int32_t>(wick_doc_utf8_whole(t + i, CODE_LINE_BYTES));
      if (len > 0 && grow(&v->runs, v->run_count, &v->run_capacity, 512)) {
        int32_t off = v->run_text_len;
        if (append_text(v, t + i, len)) {
          float w = wick_doc_measure(v, st.face, t + i, len, st.size, st.weight);
          v->runs[v->run_count++] = {lay->L + 12, y, w, 19, st.size, st.face, st.weight, st.tone, 0, off, len, -1, 0,
                                     box, block};
        }
      }
      y += 19;
      if (j >= n) break;
      i = j + 1;
    }
  }
  if (box >= 0) v->boxes[box].h = y + 8 - lay->pen;
  lay->pen = y + 8 + 14;
}

}  // namespace

// Rebuilds runs, boxes and anchors from the parsed blocks, top to bottom. Each case places its
// block at pen, most text going through wick_doc_layout_spans, and then moves pen below it with
// the gap included. Running out of memory drops items but does not stop the pass.
void wick_doc_layout(wick_doc_viewer *v, wick_painter *p, wick_text *t, float view_width) {
  if (!v) return;
  v->painter = p;
  v->text_sys = t;
  v->run_count = v->run_text_len = v->box_count = v->anchor_count = 0;
  layout lay{};
  lay.v = v;
  lay.L = 22;
  // A view narrower than the margins lays out at width 0 rather than with negative sizes.
  lay.W = std::clamp(view_width - 44, 0.0f, 720.0f);
  lay.pen = 20;
  lay.side_box = -1;
  const wick_md_doc &md = v->md;
  static const float heading_sizes[6] = {30, 22, 17, 15, 14, 13};
  for (int bi = 0; bi < md.block_count; bi++) {
    const wick_md_block &b = md.blocks[bi];
    // The id is compared too, so neighbouring containers of one kind stay apart. Closing must come
    // first, because open_side saves the current L and W as the outer ones.
    if (b.box != lay.box_kind || b.box_id != lay.box_id) {
      if (lay.box_kind) wick_doc_close_side(&lay);
      if (b.box) open_side(&lay, bi);
    }
    // An item leaves 4 px below it, so leaving the list with 8 more matches the 12 px after a
    // paragraph.
    if (!is_list(b.kind) && lay.prev_list) lay.pen += 8;
    float R = lay.L + lay.W;
    switch (b.kind) {
      case WICK_MD_HEADING: {
        int n = std::clamp(b.level, 1, 6);
        // A heading that opens the document gets no gap. The anchor comes after the gap, so it
        // points at the heading itself.
        if (bi > 0) lay.pen += n <= 2 ? 22 : 12;
        wick_doc_add_anchor(&lay, bi);
        float size = heading_sizes[n - 1];
        span_result r = wick_doc_layout_spans(&lay, bi, -1, lay.L, R, lay.pen, n <= 2 ? WICK_DOC_FACE_PIXEL : WICK_DOC_FACE_BODY,
                                              size, n <= 2 ? 400 : 700, n <= 4 ? WICK_DOC_TONE_HEADING : WICK_DOC_TONE_DIM,
                                              size * 1.32f);
        if (n <= 2) {
          wick_doc_add_box(v, WICK_DOC_BOX_RULE, 0, lay.L, r.bottom + 4, lay.W, 1);
          lay.pen = r.bottom + 14;
        } else {
          lay.pen = r.bottom + 6;
        }
        break;
      }
      case WICK_MD_BULLET:
      case WICK_MD_ORDERED:
      case WICK_MD_TASK: {
        int k = std::clamp(b.level, 0, 6);
        // Left edge of the text: with L 22, level 2 gives 22 + 26 + 44 = 92. Markers hang to its
        // left, and wrapped lines return to it.
        float G = lay.L + 26 + 22.0f * static_cast<float>(k);
        bool ticked = b.kind == WICK_MD_TASK && b.ticked;
        if (b.kind == WICK_MD_BULLET) wick_doc_add_box(v, WICK_DOC_BOX_BULLET, k % 2, G - 15, lay.pen + 9, 5, 5);
        if (b.kind == WICK_MD_TASK) wick_doc_add_box(v, WICK_DOC_BOX_TASK, ticked, G - 20, lay.pen + 5.5f, 12, 12);
        if (b.kind == WICK_MD_ORDERED) {
          char num[16];
          int n = snprintf(num, sizeof num, "%u.", b.number);
          float w = wick_doc_measure(v, WICK_DOC_FACE_BODY, num, n, 14, 400);
          if (grow(&v->runs, v->run_count, &v->run_capacity, 512)) {
            int32_t off = v->run_text_len;
            if (append_text(v, num, n))
              v->runs[v->run_count++] = {G - 7 - w, lay.pen, w, 23, 14, WICK_DOC_FACE_BODY, 400, WICK_DOC_TONE_DIM, 0, off,
                                         n, -1, 0, -1, bi};
          }
        }
        span_result r = wick_doc_layout_spans(&lay, bi, -1, G, R, lay.pen, WICK_DOC_FACE_BODY, 14, 400,
                                              ticked ? WICK_DOC_TONE_DIM : WICK_DOC_TONE_BODY, 23);
        lay.pen = r.bottom + 4;
        break;
      }
      case WICK_MD_QUOTE: {
        float B = lay.L + 14.0f * static_cast<float>(std::max(b.level, 1) - 1);
        span_result r = wick_doc_layout_spans(&lay, bi, -1, B + 18, R - 54, lay.pen + 2, WICK_DOC_FACE_BODY, 14, 400,
                                              WICK_DOC_TONE_DIM, 23);
        float bottom = r.bottom + 2;
        wick_doc_add_box(v, WICK_DOC_BOX_QUOTE_BAR, 0, B + 2, lay.pen, 3, bottom - lay.pen);
        wick_doc_add_box(v, WICK_DOC_BOX_QUOTE, bi, B, lay.pen - 3, R - B, bottom - lay.pen);
        lay.pen = bottom + 12;
        break;
      }
      case WICK_MD_CODE:
        layout_code(&lay, bi);
        break;
      case WICK_MD_RULE:
        wick_doc_add_box(v, WICK_DOC_BOX_RULE, 1, lay.L, lay.pen + 6, lay.W, 1);
        lay.pen += 24;
        break;
      case WICK_MD_TABLE_ROW:
        // The index jumps to the table's last row, and the loop's own step then moves past it.
        bi = layout_table(&lay, bi);
        break;
      default: {
        span_result r = wick_doc_layout_spans(&lay, bi, -1, lay.L, R, lay.pen, WICK_DOC_FACE_BODY, 14, 400,
                                              WICK_DOC_TONE_BODY, 23);
        lay.pen = r.bottom + 12;
        break;
      }
    }
    lay.prev_list = is_list(md.blocks[bi].kind);
  }
  // A container that reaches the end of the document has no following block to close it.
  if (lay.box_kind) wick_doc_close_side(&lay);
  // An empty document gets 48, the same as the starting pen of 20 plus 28.
  v->content_height = md.block_count ? lay.pen + 28 : 48;
  v->layout_width = view_width;
  v->layout_scale = p ? wick_draw_scale(p) : 1.0f;
  v->layout_valid = 1;
}
