// Document viewer: keys, wheel and pointer, selection, copying, links and the PRETTY/RAW switch.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "kit/draw/wick_text.h"
#include "kit/ui/wick_clipboard.h"
#include "kit/ui/wick_doc_internal.h"
#include "platform/plat_shell.h"

// ---- Measuring ----

float wick_doc_measure(wick_doc_viewer *v, int face, const char *text, int32_t n, float size, int weight) {
  if (n <= 0) return 0;
  // text is a slice of a larger buffer with no terminator at n, and the measuring calls take C
  // strings, hence the copy.
  std::string s(text, static_cast<size_t>(n));
  float w = 0;
  // The sources are tried in order: the measuring callback, the text system (which also needs a
  // painter), the pixel font, then a flat guess.
  if (v->measure) {
    v->measure(v->measure_user, face, s.c_str(), size, weight, &w);
  } else if (v->text_sys && v->painter) {
    float h;
    wick_text_measure(v->text_sys, v->painter, face, s.c_str(), size, weight, &w, &h);
  } else if (v->painter) {
    w = wick_draw_pixel_text_width(v->painter, s.c_str(), 1);
  } else {
    // The guess counts bytes, not characters: 10 bytes give 60, and a two-byte character counts as
    // 12.
    w = 6.0f * static_cast<float>(n);
  }
  return w;
}

// Returns the byte offset in 0..n whose left edge lies closest to x, measured from the start of
// text. An x at or left of zero gives 0, and an x past the full width gives n. Lengths above
// WICK_DOC_LINE_BYTES are cut to it first, so no later offset can come back.
int32_t wick_doc_nearest_boundary(wick_doc_viewer *v, int face, const char *text, int32_t n, float size, int weight,
                                  float x) {
  n = std::min<int32_t>(n, WICK_DOC_LINE_BYTES);
  if (n <= 0 || x <= 0) return 0;
  if (wick_doc_measure(v, face, text, n, size, weight) <= x) return n;
  // Bisection over character starts: lo fits left of x, hi lies right of it.
  auto next_start = [&](int32_t i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so both helpers step over them and an
    // offset never lands inside one.
    i++;
    while (i < n && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) i++;
    return i;
  };
  auto prev_start = [&](int32_t i) {
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) i--;
    return i;
  };
  int32_t lo = 0, hi = n;
  // Runs until a single character separates lo and hi. With "abcd" at 6 units a letter and x = 14,
  // mid 2 measures 12 and becomes lo, then mid 3 measures 18 and becomes hi. The distances are 2
  // and 4, so the result is 2.
  while (next_start(lo) < hi) {
    int32_t mid = prev_start(lo + (hi - lo) / 2);
    // Rounding the midpoint down to a character start can land back on lo when a multi-byte
    // character spans the middle. Stepping to the next start keeps the loop making progress.
    if (mid <= lo) mid = next_start(lo);
    if (mid >= hi) break;
    if (wick_doc_measure(v, face, text, mid, size, weight) <= x)
      lo = mid;
    else
      hi = mid;
  }
  float wl = wick_doc_measure(v, face, text, lo, size, weight), wh = wick_doc_measure(v, face, text, hi, size, weight);
  // A tie goes to the right-hand boundary.
  return (x - wl < wh - x) ? lo : hi;
}

// Gives the byte range of line i without its line ending. A bad index or a missing line table
// yields an empty range at 0, so callers need no check of their own.
void wick_doc_line(const wick_doc_viewer *v, int32_t i, int32_t *start, int32_t *len) {
  *start = 0;
  *len = 0;
  if (!v->line_starts || i < 0 || i >= v->line_count) return;
  // Reads entry i + 1 as well, so line_starts must hold line_count + 1 entries, the last one
  // marking the end of the text.
  int32_t a = v->line_starts[i], b = v->line_starts[i + 1];
  // The newline goes first and then the carriage return, so a line "ab\r\n" starting at 10 with
  // its end at 14 yields length 2.
  if (b > a && v->text[b - 1] == '\n') b--;
  if (b > a && v->text[b - 1] == '\r') b--;
  *start = a;
  *len = b - a;
}

// ---- Scroll and selection state ----

bool wick_doc_markdown_view(const wick_doc_viewer *v) {
  // This answer decides how a selection position is read. When true, a position is a run index
  // plus an offset inside that run; when false, the run is -1 and the offset counts bytes from the
  // start of the text.
  return v->markdown && !v->raw && v->text_sys && v->layout_valid && v->text;
}

// Scroll positions count rows of 16 pixels in both views. Formatted content 800 high in a view of
// 480 gives a limit of 20.
float wick_doc_scroll_limit(const wick_doc_viewer *v) {
  if (wick_doc_markdown_view(v)) return std::max(0.0f, (v->content_height - v->view.h) / 16.0f);
  int p = std::max(1, static_cast<int>(v->view.h / 16));
  // 100 lines in a view of 480 show 30 rows, so the limit is 71. Short texts give a negative
  // limit, which wick_doc_clamp_scroll lifts to 0.
  return static_cast<float>(v->line_count - p + 1);
}

void wick_doc_clamp_scroll(wick_doc_viewer *v) {
  v->scroll_target = std::min(v->scroll_target, wick_doc_scroll_limit(v));
  // Must come after the upper limit, since that limit can be negative. The negated comparison also
  // turns a NaN into 0.
  if (!(v->scroll_target > 0)) v->scroll_target = 0;
}

void wick_doc_clear_selection(wick_doc_viewer *v) {
  int32_t run = wick_doc_markdown_view(v) ? 0 : -1;
  v->sel_anchor_run = v->sel_caret_run = run;
  v->sel_anchor_off = v->sel_caret_off = 0;
}

// Brings both ends of the selection into the form that the current view uses, so that later
// indexing into runs or text stays in range.
void wick_doc_clamp_selection(wick_doc_viewer *v) {
  if (wick_doc_markdown_view(v)) {
    auto clamp = [&](int32_t *run, int32_t *off, bool caret) {
      // A negative run is left over from the plain view, where the offset has another meaning, so
      // the position restarts at the beginning.
      if (*run < 0 || (caret && v->run_count == 0)) {
        *run = 0;
        *off = 0;
        return;
      }
      if (v->run_count == 0) {
        *run = 0;
        *off = 0;
        return;
      }
      // A run past the end moves to the end of the last run instead of the start.
      if (*run >= v->run_count) {
        *run = v->run_count - 1;
        *off = v->runs[*run].text_len;
      }
      *off = std::clamp(*off, 0, v->runs[*run].text_len);
    };
    clamp(&v->sel_anchor_run, &v->sel_anchor_off, false);
    clamp(&v->sel_caret_run, &v->sel_caret_off, true);
  } else {
    auto clamp = [&](int32_t *run, int32_t *off) {
      // Any other run value belongs to the formatted view. Its offset was relative to a run and
      // means nothing as a text offset, so it is dropped.
      if (*run != -1) {
        *run = -1;
        *off = 0;
      }
      *off = std::clamp(*off, 0, v->text_len);
    };
    clamp(&v->sel_anchor_run, &v->sel_anchor_off);
    clamp(&v->sel_caret_run, &v->sel_caret_off);
  }
}

bool wick_doc_selection_empty(const wick_doc_viewer *v) {
  return v->sel_anchor_run == v->sel_caret_run && v->sel_anchor_off == v->sel_caret_off;
}

void wick_doc_selection_range(const wick_doc_viewer *v, int32_t *run0, int32_t *off0, int32_t *run1, int32_t *off1) {
  // Orders the ends by run first and by offset second: an anchor at run 3, offset 5 and a caret at
  // run 2, offset 9 give a range that starts at run 2, offset 9.
  bool anchor_first = v->sel_anchor_run < v->sel_caret_run ||
                      (v->sel_anchor_run == v->sel_caret_run && v->sel_anchor_off <= v->sel_caret_off);
  *run0 = anchor_first ? v->sel_anchor_run : v->sel_caret_run;
  *off0 = anchor_first ? v->sel_anchor_off : v->sel_caret_off;
  *run1 = anchor_first ? v->sel_caret_run : v->sel_anchor_run;
  *off1 = anchor_first ? v->sel_caret_off : v->sel_anchor_off;
}

// Fills out with the selected text and returns false when there is none. The plain view copies
// source bytes unchanged; the formatted view joins runs and rebuilds the separators from their
// positions in the layout.
bool wick_doc_selection_text(const wick_doc_viewer *v, std::string *out) {
  out->clear();
  if (!v->text || wick_doc_selection_empty(v)) return false;
  int32_t r0, o0, r1, o1;
  wick_doc_selection_range(v, &r0, &o0, &r1, &o1);
  if (!wick_doc_markdown_view(v)) {
    int32_t a = std::clamp(o0, 0, v->text_len), b = std::clamp(o1, 0, v->text_len);
    if (b <= a) return false;
    out->assign(v->text + a, static_cast<size_t>(b - a));
    return true;
  }
  if (r0 < 0 || r1 >= v->run_count) return false;
  for (int32_t i = r0; i <= r1; i++) {
    const wick_doc_run &r = v->runs[i];
    // Only the first and last runs are cut by the selection offsets; those in between are taken
    // whole.
    int32_t a = i == r0 ? std::clamp(o0, 0, r.text_len) : 0;
    int32_t b = i == r1 ? std::clamp(o1, 0, r.text_len) : r.text_len;
    bool begins_block = i == 0 || v->runs[i - 1].block != r.block;
    if (i > r0) {
      const wick_doc_run &p = v->runs[i - 1];
      if (p.block == r.block) {
        // A different y inside one block means another row. In code that is a real line break,
        // elsewhere it is only wrapping and becomes a space.
        if (p.y != r.y) {
          out->push_back(v->md.blocks[r.block].kind == WICK_MD_CODE ? '\n' : ' ');
        } else {
          // On one row the horizontal gap picks the separator. A run ending at 40 followed by one
          // at 44 gets a space, one at 60 gets a tab, and one that touches gets nothing.
          float gap = r.x - (p.x + p.w);
          if (gap > 12)
            out->push_back('\t');
          else if (gap > 0.5f)
            out->push_back(' ');
        }
      } else {
        out->push_back('\n');
        // A vertical gap of more than 6 between blocks is copied as an empty line.
        if (r.y - (p.y + p.h) > 6) out->push_back('\n');
      }
    }
    // List markers are put back when the run opens its block, even if the selection starts partway
    // into it, and also when the selection starts at offset 0 of a run.
    if ((begins_block || (i == r0 && a == 0)) && r.block >= 0 && r.block < v->md.block_count) {
      const wick_md_block &b0 = v->md.blocks[r.block];
      if (b0.kind == WICK_MD_BULLET) out->append("- ");
      if (b0.kind == WICK_MD_TASK) out->append(b0.ticked ? "[x] " : "[ ] ");
    }
    if (b > a) out->append(v->run_text + r.text_off + a, static_cast<size_t>(b - a));
  }
  return !out->empty();
}

// ---- Hit tests ----

namespace {

// Right and bottom edges are excluded, so two touching rectangles never both claim a point.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Always yields a position, however far the point is from any text, so a drag can continue outside
// the text. Coordinates are those of the pointer, and scroll is taken into account here.
void hit_text(wick_doc_viewer *v, float x, float y, int32_t *run, int32_t *off) {
  if (!wick_doc_markdown_view(v)) {
    *run = -1;
    // With y 40 below text_top and scroll 3, the sum is 5.5 and the line is 5. A plain cast would
    // round -0.5 to 0 and hide that the point lies above the first line.
    int line = static_cast<int>(std::floor((y - v->text_top) / 16.0f + v->scroll));
    if (line < 0) {
      *off = 0;
    } else if (line >= v->line_count) {
      *off = v->text_len;
    } else {
      int32_t s, n;
      wick_doc_line(v, line, &s, &n);
      *off = s + wick_doc_nearest_boundary(v, wick_doc_plain_face(v), v->text + s, n, wick_doc_plain_size(v), 400,
                                           x - v->text_left);
    }
    return;
  }
  if (v->run_count == 0) {
    *run = 0;
    *off = 0;
    return;
  }
  int32_t best = 0;
  float best_d = INFINITY;
  for (int32_t i = 0; i < v->run_count; i++) {
    const wick_doc_run &r = v->runs[i];
    float top = v->origin_y + r.y, bottom = top + r.h, left = v->origin_x + r.x, right = left + r.w;
    // The bottom edge is outside the run, and the extra 0.01 keeps a point exactly on it from
    // scoring 0, so a run starting at that height wins.
    float dy = y >= top && y < bottom ? 0 : y < top ? top - y : y - bottom + 0.01f;
    float dx = x >= left && x <= right ? 0 : x < left ? left - x : x - right;
    // Vertical distance dominates: a run on the same row 300 away scores 300, while one directly
    // below by 1 scores 10000. The pointer therefore stays on its own row.
    float d = dy * 10000 + dx;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  const wick_doc_run &r = v->runs[best];
  *run = best;
  // Above the first run means the start of the document and below the last run means its end,
  // whatever x is.
  if (best == 0 && y < v->origin_y + r.y) {
    *off = 0;
  } else if (best == v->run_count - 1 && y >= v->origin_y + r.y + r.h) {
    *off = r.text_len;
  } else {
    *off = wick_doc_nearest_boundary(v, r.face, v->run_text + r.text_off, r.text_len, r.size, r.weight,
                                     x - (v->origin_x + r.x));
  }
}

bool is_word_char(unsigned char c) {
  // Bytes from 0x80 up count as word characters, which keeps UTF-8 letters whole. The punctuation
  // keeps "don't" and "v1.2" in one piece.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || c == '\'' ||
         c == '-' || c == '.' || c == '_';
}

// Word at c within text[0, n): [*a, *b).
void word_at(const char *t, int32_t n, int32_t c, int32_t *a, int32_t *b) {
  c = std::clamp(c, 0, n);
  int32_t s = c, e = c;
  // In "go to it", offset 3 selects "to" as 3 to 5. Offset 2 is a space, so the second branch
  // takes the word that ends there, 0 to 2.
  if (c < n && is_word_char(static_cast<unsigned char>(t[c]))) {
    while (s > 0 && is_word_char(static_cast<unsigned char>(t[s - 1]))) s--;
    while (e < n && is_word_char(static_cast<unsigned char>(t[e]))) e++;
  } else if (c > 0 && is_word_char(static_cast<unsigned char>(t[c - 1]))) {
    while (s > 0 && is_word_char(static_cast<unsigned char>(t[s - 1]))) s--;
  } else if (c < n) {
    // With no word on either side, the single character at c is selected.
    e = c + 1;
  }
  while (e < n && (static_cast<unsigned char>(t[e]) & 0xC0) == 0x80) e++;
  *a = s;
  *b = e;
}

void select_word(wick_doc_viewer *v, int32_t run, int32_t off) {
  int32_t a, b;
  if (run >= 0 && run < v->run_count && wick_doc_markdown_view(v)) {
    const wick_doc_run &r = v->runs[run];
    word_at(v->run_text + r.text_off, r.text_len, std::min(off, r.text_len), &a, &b);
    v->sel_anchor_run = v->sel_caret_run = run;
    v->sel_anchor_off = a;
    v->sel_caret_off = b;
    return;
  }
  int line = 0;
  while (line + 1 < v->line_count && v->line_starts[line + 1] <= off) line++;
  int32_t s, n;
  wick_doc_line(v, line, &s, &n);
  // off can lie on the line ending that wick_doc_line removed; word_at clamps it to the line.
  word_at(v->text + s, n, off - s, &a, &b);
  v->sel_anchor_run = v->sel_caret_run = -1;
  v->sel_anchor_off = s + a;
  v->sel_caret_off = s + b;
}

void select_block(wick_doc_viewer *v, int32_t run, int32_t off) {
  if (run >= 0 && run < v->run_count && wick_doc_markdown_view(v)) {
    // Widens from the clicked run in both directions, which relies on the runs of a block being
    // neighbours in the array.
    int32_t first = run, last = run;
    while (first > 0 && v->runs[first - 1].block == v->runs[run].block) first--;
    while (last + 1 < v->run_count && v->runs[last + 1].block == v->runs[run].block) last++;
    v->sel_anchor_run = first;
    v->sel_anchor_off = 0;
    v->sel_caret_run = last;
    v->sel_caret_off = v->runs[last].text_len;
    return;
  }
  int line = 0;
  while (line + 1 < v->line_count && v->line_starts[line + 1] <= off) line++;
  int32_t s, n;
  wick_doc_line(v, line, &s, &n);
  v->sel_anchor_run = v->sel_caret_run = -1;
  v->sel_anchor_off = s;
  v->sel_caret_off = s + n;
}

bool view_holds(const wick_doc_viewer *v, float x, float y) { return inside(v->view, x, y); }

}  // namespace

// Returns the index of the run under the point, not of a link, or -1. Points outside the view are
// refused because runs scrolled out of sight still have positions.
int32_t wick_doc_link_at(const wick_doc_viewer *v, float x, float y) {
  if (!wick_doc_markdown_view(v) || !view_holds(v, x, y)) return -1;
  for (int32_t i = 0; i < v->run_count; i++) {
    const wick_doc_run &r = v->runs[i];
    if (!(r.flags & WICK_MD_LINK) || r.link_start < 0) continue;
    if (inside({v->origin_x + r.x, v->origin_y + r.y, r.w, r.h}, x, y)) return i;
  }
  return -1;
}

bool wick_doc_copy_button(const wick_doc_viewer *v, int32_t box, wick_rect *out) {
  if (box < 0 || box >= v->box_count) return false;
  const wick_doc_box &b = v->boxes[box];
  if (b.kind != WICK_DOC_BOX_CODE && b.kind != WICK_DOC_BOX_QUOTE && b.kind != WICK_DOC_BOX_SIDE) return false;
  // The result is in the same coordinates as the boxes, so callers add the origin. Without a
  // painter the width is 50, and a box at 0 with width 400 puts the button at 344.
  float bw = (v->painter ? wick_draw_pixel_text_width(v->painter, "COPIED", 1) : 36) + 14;
  *out = {b.x + b.w - 6 - bw, b.y + 5, bw, 16};
  return true;
}

int32_t wick_doc_copy_at(const wick_doc_viewer *v, float x, float y) {
  if (!wick_doc_markdown_view(v) || !view_holds(v, x, y)) return -1;
  for (int32_t i = 0; i < v->box_count; i++) {
    wick_rect btn;
    if (!wick_doc_copy_button(v, i, &btn)) continue;
    const wick_doc_box &b = v->boxes[i];
    // The point must be in the box as well as the button, since a small box can be narrower or
    // lower than its button.
    if (inside({v->origin_x + b.x, v->origin_y + b.y, b.w, b.h}, x, y) &&
        inside({v->origin_x + btn.x, v->origin_y + btn.y, btn.w, btn.h}, x, y))
      return i;
  }
  return -1;
}

bool wick_doc_box_text(const wick_doc_viewer *v, int32_t box, std::string *out) {
  out->clear();
  if (box < 0 || box >= v->box_count || !v->text) return false;
  const wick_doc_box &b = v->boxes[box];
  if (b.arg < 0 || b.arg >= v->md.block_count) return false;
  const wick_md_block &blk = v->md.blocks[b.arg];
  try {
    if (b.kind == WICK_DOC_BOX_SIDE) {
      if (blk.box_len > 0) out->assign(v->text + blk.box_start, static_cast<size_t>(blk.box_len));
    } else if (b.kind == WICK_DOC_BOX_CODE) {
      if (blk.span_count > 0) {
        const wick_md_span &sp = v->md.spans[blk.first_span];
        out->assign(v->text + sp.start, static_cast<size_t>(sp.length));
      }
    } else if (b.kind == WICK_DOC_BOX_QUOTE && blk.span_count > 0) {
      const wick_md_span &f = v->md.spans[blk.first_span];
      const wick_md_span &l = v->md.spans[blk.first_span + blk.span_count - 1];
      // Quotes are taken from the source between the first and last span, so the prefix of each
      // continued line has to be skipped: "a\r\n> b" becomes "a\nb".
      for (int32_t i = f.start; i < l.start + l.length; i++) {
        char c = v->text[i];
        if (c == '\r') continue;
        out->push_back(c);
        if (c == '\n')
          while (i + 1 < l.start + l.length && (v->text[i + 1] == ' ' || v->text[i + 1] == '\t' || v->text[i + 1] == '>'))
            i++;
      }
    }
  } catch (const std::bad_alloc &) {
    // Running out of memory is reported as no text, never as a partial copy.
    out->clear();
  }
  return !out->empty();
}

namespace {

void copy_box(wick_doc_viewer *v, int32_t box) {
  std::string text;
  if (!wick_doc_box_text(v, box, &text)) return;
  // "COPIED" only when the clipboard took the text.
  if (!wick_clipboard_set(text.c_str())) return;
  v->copied_time = v->now;
  v->copied_box = box;
}

// Only s is lowered, so prefix must be given in lower case.
bool starts_nocase(const std::string &s, const char *prefix) {
  size_t n = strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// Web and mail targets go to the host callback or the shell, file targets are opened in this
// viewer, and a bare fragment scrolls to a heading. Whatever cannot be resolved is silently
// ignored.
void wick_doc_follow_link(wick_doc_viewer *v, int32_t run) {
  if (run < 0 || run >= v->run_count || !v->text) return;
  const wick_doc_run &r = v->runs[run];
  if (r.link_start < 0 || r.link_start + r.link_len > v->text_len) return;
  std::string target(v->text + r.link_start, static_cast<size_t>(std::min(r.link_len, 1023)));
  if (starts_nocase(target, "http://") || starts_nocase(target, "https://") || starts_nocase(target, "mailto:")) {
    if (v->open_url)
      v->open_url(v->open_url_user, target.c_str());
    else
      plat_shell_open_url(target.c_str());
    return;
  }
  if (target.find("://") != std::string::npos) return;
  std::string fragment;
  size_t hash = target.find('#');
  if (hash != std::string::npos) {
    // Lowered in ASCII for the exact comparison with the slugs below: "#Setup" leaves an empty
    // target and the fragment "setup".
    fragment = target.substr(hash + 1, 95);
    for (char &c : fragment)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    target.resize(hash);
  }
  if (!target.empty()) {
    // Network paths are never touched: a document must not make the program reach out to another host.
    if (target.size() >= 2 && (target[0] == '/' || target[0] == '\\') && (target[1] == '/' || target[1] == '\\')) return;
    std::string path;
    if (target[0] == '/' || target[0] == '\\' || (target.size() > 1 && target[1] == ':')) {
      path = target;
    } else {
      // Relative targets start from the folder of the open document: "b.md" linked from
      // "docs/a.md" becomes "docs/b.md".
      const char *slash = strrchr(v->path, '/'), *back = strrchr(v->path, '\\');
      const char *sep = std::max(slash, back);
      if (sep) path.assign(v->path, static_cast<size_t>(sep - v->path + 1));
      path += target;
    }
    if (path.size() > 1199) return;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec).lexically_normal();
    // Folders and missing files are ignored.
    if (ec || !std::filesystem::is_regular_file(full, ec)) return;
    std::string resolved = full.string();
    if (wick_doc_can_open(resolved.c_str())) wick_doc_open(v, resolved.c_str());
    return;
  }
  for (int32_t i = 0; i < v->anchor_count; i++) {
    if (fragment == v->anchors[i].slug) {
      // Leaves 8 pixels above the heading: one at y 328 gives row 20. If slugs repeat, the first
      // anchor wins.
      v->scroll_target = (v->anchors[i].y - 8) / 16.0f;
      wick_doc_clamp_scroll(v);
      return;
    }
  }
}

// ---- Events ----

bool wick_doc_handle_event(wick_doc_viewer *v, const SDL_Event *e, float x, float y) {
  // The return value tells the caller whether the event was used up; false leaves it free for
  // other handlers.
  if (!v || !e) return false;
  switch (e->type) {
    case SDL_KEYDOWN: {
      SDL_Keycode key = e->key.keysym.sym;
      bool ctrl = e->key.keysym.mod & KMOD_CTRL;
      int p = std::max(1, static_cast<int>(v->view.h / 16));
      if (ctrl && key == SDLK_a) {
        if (!v->text) return false;
        if (wick_doc_markdown_view(v)) {
          v->sel_anchor_run = 0;
          v->sel_anchor_off = 0;
          v->sel_caret_run = std::max(0, v->run_count - 1);
          v->sel_caret_off = v->run_count ? v->runs[v->run_count - 1].text_len : 0;
        } else {
          v->sel_anchor_run = v->sel_caret_run = -1;
          v->sel_anchor_off = 0;
          v->sel_caret_off = v->text_len;
        }
        return true;
      }
      if (ctrl && (key == SDLK_c || key == SDLK_INSERT)) {
        std::string text;
        if (!v->text || !wick_doc_selection_text(v, &text)) return false;
        wick_clipboard_set(text.c_str());
        return true;
      }
      if (key == SDLK_ESCAPE) {
        // With nothing selected, Escape is passed on to the caller.
        if (wick_doc_selection_empty(v)) return false;
        wick_doc_clear_selection(v);
        return true;
      }
      switch (key) {
        case SDLK_HOME: v->scroll_target = 0; break;
        case SDLK_END: v->scroll_target = static_cast<float>(v->line_count); break;
        // Paging moves one row less than the view shows, 29 of 30, so one row stays visible for
        // orientation.
        case SDLK_PAGEUP: v->scroll_target -= static_cast<float>(p - 1); break;
        case SDLK_PAGEDOWN: v->scroll_target += static_cast<float>(p - 1); break;
        case SDLK_UP: v->scroll_target -= 1; break;
        case SDLK_DOWN: v->scroll_target += 1; break;
        default: return false;
      }
      wick_doc_clamp_scroll(v);
      if (v->no_animation) v->scroll = v->scroll_target;
      return true;
    }
    case SDL_MOUSEWHEEL:
      // Uses the position stored by the last motion event rather than x and y.
      if (!view_holds(v, v->pointer_x, v->pointer_y)) return false;
      v->scroll_target -= static_cast<float>(e->wheel.y) * 3;
      wick_doc_clamp_scroll(v);
      if (v->no_animation) v->scroll = v->scroll_target;
      return true;
    case SDL_MOUSEMOTION: {
      v->pointer_x = x;
      v->pointer_y = y;
      // A bar drag takes precedence over hovering and selecting, and sets scroll directly so the
      // content stays under the pointer without animation.
      if (v->bar.dragging) {
        wick_scrollbar_move(&v->bar, x, y, &v->scroll_target);
        wick_doc_clamp_scroll(v);
        v->scroll = v->scroll_target;
        return true;
      }
      wick_scrollbar_move(&v->bar, x, y, nullptr);  // hover only
      if (!v->selecting) {
        v->hover_link = wick_doc_link_at(v, x, y);
        return false;
      }
      // The button can be released without the up event arriving here, so the button state in the
      // motion event ends the selection.
      if (!(e->motion.state & SDL_BUTTON_LMASK)) {
        v->selecting = 0;
        return false;
      }
      // Dragging past an edge scrolls one row per motion event, so a resting pointer does not
      // scroll.
      if (y < v->view.y) v->scroll_target -= 1;
      if (y > v->view.y + v->view.h) v->scroll_target += 1;
      wick_doc_clamp_scroll(v);
      hit_text(v, x, y, &v->sel_caret_run, &v->sel_caret_off);
      // Once text has been covered the press counts as a drag, and the link will not open even if
      // the selection shrinks back to nothing.
      if (!wick_doc_selection_empty(v)) v->pressed_link = -1;
      return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (e->button.button != SDL_BUTTON_LEFT || !view_holds(v, x, y)) return false;
      if (v->markdown && v->text && (inside(v->pretty_rect, x, y) || inside(v->raw_rect, x, y))) {
        bool want_raw = inside(v->raw_rect, x, y);
        if (want_raw != static_cast<bool>(v->raw)) {
          v->raw = want_raw;
          v->scroll = v->scroll_target = 0;
          // Positions of one view are meaningless in the other, so selection and scroll restart.
          // wick_doc_clamp_selection turns the -1 into run 0 when the formatted view is active.
          v->sel_anchor_run = v->sel_caret_run = -1;
          v->sel_anchor_off = v->sel_caret_off = 0;
          v->selecting = 0;
          v->pressed_link = -1;
        }
        return true;
      }
      if (wick_scrollbar_press(&v->bar, x, y, &v->scroll_target)) {
        wick_doc_clamp_scroll(v);
        v->scroll = v->scroll_target;
        return true;
      }
      if (v->text) {
        // The press only arms the button; copying happens on release over the same one. Returning
        // early keeps the current selection.
        v->pressed_copy = wick_doc_copy_at(v, x, y);
        if (v->pressed_copy >= 0) return true;
      }
      if (!v->text) return true;
      int32_t run, off;
      hit_text(v, x, y, &run, &off);
      if (e->button.clicks <= 1) {
        bool shift = SDL_GetModState() & KMOD_SHIFT;
        // Shift with an existing selection keeps the anchor, so the click extends the range
        // instead of starting a new one.
        if (!(shift && !wick_doc_selection_empty(v))) {
          v->sel_anchor_run = run;
          v->sel_anchor_off = off;
        }
        v->sel_caret_run = run;
        v->sel_caret_off = off;
        v->selecting = 1;
        v->pressed_link = -1;
        if (wick_doc_markdown_view(v)) {
          for (int32_t i = 0; i < v->run_count; i++) {
            const wick_doc_run &r = v->runs[i];
            if (r.link_start >= 0 && inside({v->origin_x + r.x, v->origin_y + r.y, r.w, r.h}, x, y)) {
              v->pressed_link = i;
              break;
            }
          }
        }
      } else {
        if (e->button.clicks == 2)
          select_word(v, run, off);
        else
          select_block(v, run, off);
        // Ends dragging, otherwise the next motion event would pull the caret away from the
        // selected word or block.
        v->selecting = 0;
        v->pressed_link = -1;
      }
      return true;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e->button.button != SDL_BUTTON_LEFT) return view_holds(v, x, y);
      if (wick_scrollbar_release(&v->bar)) return true;
      if (v->pressed_copy >= 0) {
        int32_t box = v->pressed_copy;
        // Cleared before the test, so releasing elsewhere cancels the copy.
        v->pressed_copy = -1;
        if (wick_doc_copy_at(v, x, y) == box) copy_box(v, box);
        return true;
      }
      if (!v->selecting) return view_holds(v, x, y);
      v->selecting = 0;
      // A link opens only if the press began on it, no text was selected, and the release is on
      // the same run.
      if (v->pressed_link >= 0 && wick_doc_selection_empty(v) && wick_doc_link_at(v, x, y) == v->pressed_link) {
        // The index is saved and the fields cleared before the call, because following the link
        // may open another document, where old run indexes no longer apply.
        int32_t link = v->pressed_link;
        v->pressed_link = -1;
        v->hover_link = -1;
        wick_doc_follow_link(v, link);
        return true;
      }
      v->pressed_link = -1;
      return true;
    }
    default:
      return false;
  }
}
