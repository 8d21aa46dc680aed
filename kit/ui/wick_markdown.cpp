// Markdown parser: a line table, a block pass and an inline pass over byte ranges.
#include "kit/ui/wick_markdown.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct md_line {
  // The indent counts bytes, a tab as one, so start + indent is the first byte that is not a space
  // or tab, or end.
  int32_t start, end, indent;  // end excludes the LF and a CR before it
};

// State of one parse. Blocks and spans refer to the text by byte offsets into it, so the caller
// needs the same text to read the result.
struct md_state {
  const char *text;
  int32_t len;
  wick_md_doc *doc;
  // Once set it stays set: the add functions do nothing, the loops stop, and wick_md_parse frees
  // the document.
  bool oom;
  std::vector<md_line> lines;
  // The open side container.
  int32_t box_kind, box_number, box_title, box_title_len;
  // Remembered at the opening line so that close_container can find the body and the blocks made
  // inside it.
  int32_t box_body_start, box_first_block;
  // Not reset when a container closes, so each container in the document gets its own number, from
  // 1.
  int32_t box_counter;
};

bool is_ws(char c) { return c == ' ' || c == '\t'; }
bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Doubles the array when it is full. On failure the old array and capacity stay as they were, so
// the document still owns them. Items are moved by realloc, so T must be a plain data type.
template <class T>
bool grow(T **items, int32_t count, int32_t *capacity, int32_t first) {
  if (count < *capacity) return true;
  // Checked before doubling, as doubling 1 << 30 would overflow int32_t.
  if (*capacity > (1 << 29)) return false;
  int32_t cap = *capacity ? *capacity * 2 : first;
  T *next = static_cast<T *>(realloc(*items, sizeof(T) * static_cast<size_t>(cap)));
  if (!next) return false;
  *items = next;
  *capacity = cap;
  return true;
}

// Appends a zeroed block, stamped with the open container if there is one. The pointer holds only
// until the next call, which may move the array.
wick_md_block *wick_md_add_block(md_state *s, int32_t kind) {
  if (s->oom) return nullptr;
  wick_md_doc *d = s->doc;
  if (!grow(&d->blocks, d->block_count, &d->block_capacity, 64)) {
    s->oom = true;
    return nullptr;
  }
  wick_md_block *b = &d->blocks[d->block_count++];
  memset(b, 0, sizeof *b);
  b->kind = kind;
  // Spans are added just to the newest block, so a block's spans are the span_count entries from
  // here on.
  b->first_span = d->span_count;
  if (s->box_kind) {
    b->box = s->box_kind;
    b->box_id = s->box_number;
    b->box_title = s->box_title;
    b->box_title_len = s->box_title_len;
  }
  return b;
}

void wick_md_add_span(md_state *s, int32_t flags, int32_t start, int32_t length, int32_t link_start,
                      int32_t link_len, int32_t column) {
  if (s->oom || s->doc->block_count == 0) return;
  bool brk = flags & (WICK_MD_SOFT_BREAK | WICK_MD_HARD_BREAK);
  // Empty text is dropped, but a break has no length of its own and must pass.
  if (length <= 0 && !brk) return;
  wick_md_doc *d = s->doc;
  if (!grow(&d->spans, d->span_count, &d->span_capacity, 256)) {
    s->oom = true;
    return;
  }
  // The link range is stored just for link spans; others get zeros whatever the caller passed.
  d->spans[d->span_count++] = {flags, start, brk ? 0 : length, (flags & WICK_MD_LINK) ? link_start : 0,
                               (flags & WICK_MD_LINK) ? link_len : 0, column};
  d->blocks[d->block_count - 1].span_count++;
}

// ---- Inline pass ----

// Matched pairs of one bracket kind inside a range, built once on first use.
struct md_pairs {
  bool built = false;
  std::vector<int32_t> open, close;  // open positions ascending; close -1 when unmatched
  int32_t find(int32_t pos) const {
    // Binary search works because build_pairs scans forward and so adds the open positions in
    // ascending order.
    auto it = std::lower_bound(open.begin(), open.end(), pos);
    if (it == open.end() || *it != pos) return -1;
    return close[static_cast<size_t>(it - open.begin())];
  }
};

// One scan over one byte range. The tables below hold for this range alone; a nested range gets
// its own md_inline. They are kept so that many unmatched markers do not each rescan the rest of
// the text.
struct md_inline {
  md_state *s;
  int32_t start, end, flags, link_start, link_len, column;
  md_pairs brackets, parens;
  // Backtick runs of the range and, per run length, the first run index from which no closer exists.
  bool runs_built = false;
  std::vector<int32_t> run_pos, run_len;
  std::vector<std::pair<int32_t, int32_t>> tick_fail;
  // Positions a failed closer search walked through, per marker kind (bit 0..4).
  std::vector<uint8_t> dead;
  // The last autolink stop search: from a start before `stop_at`, the first stop byte is `stop_at`.
  int32_t stop_from = -1, stop_at = -1;

  // Adds plain text with the flags and link inherited from the enclosing range; an empty stretch
  // adds nothing.
  void emit(int32_t a, int32_t b) {
    if (b > a) wick_md_add_span(s, flags, a, b - a, link_start, link_len, column);
  }

  // The stack holds indices into open, so a closer pairs with the nearest opener still waiting. In
  // "[a[b]" the bracket at 4 pairs with the one at 2, and the one at 0 keeps -1.
  void build_pairs(md_pairs *p, char open, char close, bool escapes) {
    p->built = true;
    std::vector<int32_t> stack;
    const char *t = s->text;
    for (int32_t i = start; i < end; i++) {
      // With escapes on, the byte after a backslash cannot pair. Parentheses are built without
      // this, so backslashes in a link target are ordinary bytes.
      if (escapes && t[i] == '\\') {
        i++;
        continue;
      }
      if (t[i] == open) {
        stack.push_back(static_cast<int32_t>(p->open.size()));
        p->open.push_back(i);
        p->close.push_back(-1);
      } else if (t[i] == close && !stack.empty()) {
        p->close[static_cast<size_t>(stack.back())] = i;
        stack.pop_back();
      }
    }
  }

  void build_runs() {
    runs_built = true;
    const char *t = s->text;
    for (int32_t i = start; i < end;) {
      if (t[i] != '`') {
        i++;
        continue;
      }
      int32_t j = i;
      while (j < end && t[j] == '`') j++;
      run_pos.push_back(i);
      run_len.push_back(j - i);
      i = j;
    }
  }

  // The closer of an n-backtick opener: the first later run of m backticks with m % n == 0 closes with
  // its last n (counting n at a time from the run's start, only the last count is followed by no backtick).
  int32_t find_tick_closer(int32_t after, int32_t n) {
    if (!runs_built) build_runs();
    // The search starts past the opener, so the opening run is not taken as its own closer.
    size_t idx = static_cast<size_t>(std::lower_bound(run_pos.begin(), run_pos.end(), after) - run_pos.begin());
    size_t limit = run_pos.size();
    auto fail = std::find_if(tick_fail.begin(), tick_fail.end(), [n](auto &f) { return f.first == n; });
    // An earlier search for the same n found no closer from this index on, so there is no need to
    // look further.
    if (fail != tick_fail.end()) limit = static_cast<size_t>(fail->second);
    // For n = 2, a later run of 4 backticks at position 10 closes at 12, and its first two belong
    // to the code text.
    for (size_t k = idx; k < limit; k++)
      if (run_len[k] % n == 0) return run_pos[k] + run_len[k] - n;
    // Lowering the recorded index means a run is examined at most once for each opener length.
    if (idx < limit) {
      if (fail != tick_fail.end())
        fail->second = static_cast<int32_t>(idx);
      else
        tick_fail.push_back({n, static_cast<int32_t>(idx)});
    }
    return -1;
  }

  // Closer of an emphasis marker `c` opened `k` times, searched from content start + 1.
  int32_t find_closer(int32_t content, char c, int32_t k, int kind_bit) {
    const char *t = s->text;
    if (dead.empty()) dead.assign(static_cast<size_t>(end - start), 0);
    uint8_t bit = static_cast<uint8_t>(1u << kind_bit);
    std::vector<int32_t> walked;
    // Starting one byte into the content means that emphasis encloses at least one byte.
    int32_t i = content + 1;
    int32_t found = -1;
    while (i < end) {
      uint8_t &d = dead[static_cast<size_t>(i - start)];
      // An earlier search for this marker kind passed here and failed. From the same position this
      // one would take the same steps, so it fails too.
      if (d & bit) break;
      walked.push_back(i);
      // Steps over the escaped byte, so an escaped marker does not close.
      if (t[i] == '\\' && i + 1 < end) {
        i += 2;
        continue;
      }
      if (t[i] != c) {
        i++;
        continue;
      }
      bool doubled = i + 1 < end && t[i + 1] == c;
      // A doubled marker inside single emphasis is passed as a unit, so "*a **b** c*" closes at
      // the last star.
      if (k == 1 && doubled) {
        i += 2;
        continue;
      }
      // A lone marker cannot close a doubled one.
      if (k == 2 && !doubled) {
        i++;
        continue;
      }
      // A marker after a space or tab does not close. The byte before i exists because the search
      // begins past the content start.
      if (is_ws(t[i - 1])) {
        i += 1;
        continue;
      }
      // An underscore followed by a letter or digit is inside a word, as in "_a_b", and does not
      // close.
      if (c == '_' && i + k < end && is_alnum(t[i + k])) {
        i += k;
        continue;
      }
      found = i;
      break;
    }
    // Only a failed walk is marked; after a success, the same positions can still lead to a
    // closer.
    if (found < 0)
      for (int32_t w : walked) dead[static_cast<size_t>(w - start)] |= bit;
    return found;
  }

  // First space, tab or ">" at or after `from`, or `end`.
  int32_t autolink_stop(int32_t from) {
    // The earlier scan found no stop byte between its start and stop_at, so a start inside that
    // stretch has the same answer.
    if (from > stop_from && from <= stop_at) return stop_at;
    const char *t = s->text;
    int32_t i = from;
    while (i < end && t[i] != ' ' && t[i] != '\t' && t[i] != '>') i++;
    stop_from = from;
    stop_at = i;
    return i;
  }

  bool starts(int32_t i, const char *lit) const {
    size_t n = strlen(lit);
    return static_cast<size_t>(end - i) > n && memcmp(s->text + i, lit, n) == 0;  // one more byte after
  }

  void run();
};

// Scans one range and calls itself through run() for link labels and emphasis. Nested ranges lie
// inside their delimiters, so they shrink and the recursion ends. The column is handed on
// unchanged to tie table text to its cell.
void wick_md_parse_inline(md_state *s, int32_t start, int32_t end, int32_t flags, int32_t link_start,
                          int32_t link_len, int32_t column) {
  if (end <= start || s->oom) return;
  md_inline in;
  in.s = s;
  in.start = start;
  in.end = end;
  in.flags = flags;
  in.link_start = link_start;
  in.link_len = link_len;
  in.column = column;
  in.run();
}

void md_inline::run() {
  const char *t = s->text;
  // Start of the plain text not yet added. Each construct first emits the text from here up to
  // itself and then moves this past its end, which keeps spans in source order.
  int32_t pending = start;
  int32_t i = start;
  bool in_link = flags & WICK_MD_LINK;
  while (i < end && !s->oom) {
    char c = t[i];
    if (c == '\\') {
      if (i + 1 < end) {
        unsigned char e = static_cast<unsigned char>(t[i + 1]);
        // Only ASCII punctuation can be escaped. The backslash is left out and the escaped byte
        // begins the next plain text: "a\*b" gives "a" and "*b". Moving i by 2 keeps that byte
        // from opening anything.
        if (e >= 0x21 && e <= 0x7E && !is_alnum(static_cast<char>(e))) {
          emit(pending, i);
          pending = i + 1;
          i += 2;
          continue;
        }
      }
      i++;
      continue;
    }
    if (c == '`') {
      int32_t n = 0;
      while (i + n < end && t[i + n] == '`') n++;
      int32_t close = find_tick_closer(i + n, n);
      // Without a closer the whole run stays plain text; stepping one backtick at a time would
      // retry it with shorter lengths.
      if (close < 0) {
        i += n;
        continue;
      }
      emit(pending, i);
      int32_t a = i + n, b = close;
      // One space is removed from each side when both are there, so code can begin or end with a
      // backtick.
      if (b - a > 1 && t[a] == ' ' && t[b - 1] == ' ') {
        a++;
        b--;
      }
      if (b > a) wick_md_add_span(s, flags | WICK_MD_CODE_SPAN, a, b - a, link_start, link_len, column);
      i = close + n;
      pending = i;
      continue;
    }
    // Links do not nest, so a bracket inside a link label is plain text.
    if (c == '[' && !in_link) {
      if (!brackets.built) build_pairs(&brackets, '[', ']', true);
      int32_t rb = brackets.find(i);
      int32_t rp = -1;
      if (rb >= 0 && rb + 1 < end && t[rb + 1] == '(') {
        if (!parens.built) build_pairs(&parens, '(', ')', false);
        rp = parens.find(rb + 1);
      }
      if (rp < 0) {
        i++;
        continue;
      }
      // The target is the first word in the parentheses; anything after it, such as a quoted
      // title, is not kept. Angle brackets around the target are removed below.
      int32_t ts = rb + 2;
      while (ts < rp && is_ws(t[ts])) ts++;
      int32_t te = ts;
      while (te < rp && !is_ws(t[te])) te++;
      if (te - ts >= 2 && t[ts] == '<' && t[te - 1] == '>') {
        ts++;
        te--;
      }
      emit(pending, i);
      // The label is parsed with the link flag and target set, so emphasis and code inside it
      // produce spans that carry the link.
      wick_md_parse_inline(s, i + 1, rb, flags | WICK_MD_LINK, ts, te - ts, column);
      i = rp + 1;
      pending = i;
      continue;
    }
    if (c == '<' && !in_link && (starts(i + 1, "https://") || starts(i + 1, "http://") || starts(i + 1, "mailto:"))) {
      int32_t stop = autolink_stop(i + 1);
      // The address must run up to ">" without a space or tab; otherwise the "<" is plain text.
      // The same range serves as shown text and as target.
      if (stop < end && t[stop] == '>') {
        emit(pending, i);
        wick_md_add_span(s, flags | WICK_MD_LINK, i + 1, stop - i - 1, i + 1, stop - i - 1, column);
        i = stop + 1;
        pending = i;
        continue;
      }
      i++;
      continue;
    }
    // A letter or digit just before the "h" means the middle of a word, so no link starts there.
    if (c == 'h' && !in_link && (i == start || !is_alnum(t[i - 1])) &&
        (starts(i, "https://") || starts(i, "http://"))) {
      int32_t e = i;
      while (e < end && t[e] != ' ' && t[e] != '\t' && t[e] != '"' && t[e] != '<' && t[e] != '>') e++;
      while (e > i && strchr(".,;:!?)'*_", t[e - 1])) e--;
      emit(pending, i);
      wick_md_add_span(s, flags | WICK_MD_LINK, i, e - i, i, e - i, column);
      i = e > i ? e : i + 1;
      pending = i;
      continue;
    }
    if (c == '*' || c == '_' || c == '~') {
      bool doubled = i + 1 < end && t[i + 1] == c;
      if (c == '~' && !doubled) {
        i++;
        continue;
      }
      int32_t k = doubled ? 2 : 1;
      int32_t flag = c == '~' ? WICK_MD_STRIKE : doubled ? WICK_MD_STRONG : WICK_MD_EM;
      // A marker does not open inside its own style, before a space, tab or the end of the range,
      // or, for an underscore, after a letter or digit, so snake_case stays plain.
      bool ignored = (flags & flag) || i + k >= end || is_ws(t[i + k]) ||
                     (c == '_' && i > start && is_alnum(t[i - 1]));
      // Bits 0 and 1 are single and double stars, 2 and 3 single and double underscores, 4 the
      // doubled tilde; find_closer keeps its failures apart by them.
      int kind_bit = c == '~' ? 4 : (c == '*' ? 0 : 2) + (k - 1);
      int32_t close = ignored ? -1 : find_closer(i + k, c, k, kind_bit);
      if (close < 0) {
        i += k;
        continue;
      }
      // For "**a**" the search starts at 3 and finds the closer there, the nested range is 2 to 3,
      // and the scan goes on at 5.
      emit(pending, i);
      wick_md_parse_inline(s, i + k, close, flags | flag, link_start, link_len, column);
      i = close + k;
      pending = i;
      continue;
    }
    i++;
  }
  emit(pending, end);
}

// ---- Line tests ----

int32_t trimmed_end(const md_state *s, const md_line &l) {
  // Stops at the line start, not at the indent, so on a line of blanks the result lies before
  // start + indent. Callers that pass on a range use std::max for this reason.
  int32_t e = l.end;
  while (e > l.start && (is_ws(s->text[e - 1]) || s->text[e - 1] == '\r' || s->text[e - 1] == '\n')) e--;
  return e;
}

bool is_blank(const md_state *s, const md_line &l) { return l.start + l.indent >= trimmed_end(s, l); }

// Container line: kind 0 closes, 1 left, 2 right; -1 when the line is none.
int wick_md_container_line(const md_state *s, const md_line &l, int32_t *title, int32_t *title_len) {
  const char *t = s->text;
  int32_t i = l.start + l.indent, e = trimmed_end(s, l);
  int32_t colons = 0;
  while (i < e && t[i] == ':') i++, colons++;
  // Fewer than three colons is no container line, and neither is a first word other than "left" or
  // "right"; such lines are parsed as text.
  if (colons < 3) return -1;
  while (i < e && is_ws(t[i])) i++;
  *title = 0;
  *title_len = 0;
  if (i >= e) return 0;
  int32_t w = i;
  while (i < e && !is_ws(t[i])) i++;
  int kind = 0;
  if (i - w == 4 && memcmp(t + w, "left", 4) == 0)
    kind = 1;
  else if (i - w == 5 && memcmp(t + w, "right", 5) == 0)
    kind = 2;
  else
    return -1;
  while (i < e && is_ws(t[i])) i++;
  if (i < e) {
    *title = i;
    *title_len = e - i;
  }
  return kind;
}

// Fence opener: the run's character and length (0 when none).
int32_t fence_open(const md_state *s, const md_line &l, char *ch) {
  if (l.indent > 3) return 0;
  const char *t = s->text;
  int32_t i = l.start + l.indent;
  if (i >= l.end || (t[i] != '`' && t[i] != '~')) return 0;
  int32_t n = 0;
  while (i + n < l.end && t[i + n] == t[i]) n++;
  if (n < 3) return 0;
  *ch = t[i];
  return n;
}

bool is_atx(const md_state *s, const md_line &l) {
  if (l.indent > 3) return false;
  const char *t = s->text;
  int32_t i = l.start + l.indent, e = trimmed_end(s, l);
  int32_t n = 0;
  while (i + n < e && t[i + n] == '#') n++;
  // One to six marks must be followed by a space, tab or the end of the line, so "#tag" is not a
  // heading.
  return n >= 1 && n <= 6 && (i + n >= e || is_ws(t[i + n]));
}

bool is_rule(const md_state *s, const md_line &l) {
  if (l.indent > 3) return false;
  const char *t = s->text;
  int32_t i = l.start + l.indent, e = trimmed_end(s, l);
  if (i >= e || (t[i] != '*' && t[i] != '-' && t[i] != '_')) return false;
  char c = t[i];
  int32_t n = 0;
  // Blanks between the marks are allowed, so "- - -" counts three and is a rule.
  for (; i < e; i++) {
    if (t[i] == c)
      n++;
    else if (!is_ws(t[i]))
      return false;
  }
  return n >= 3;
}

bool starts_quote(const md_state *s, const md_line &l) {
  return l.indent <= 3 && l.start + l.indent < l.end && s->text[l.start + l.indent] == '>';
}

struct md_marker {
  int kind;  // WICK_MD_PARAGRAPH when the line has no marker
  uint32_t number;
  uint8_t ticked;
  // Where the item's text begins, past the marker and any tick box; without a marker, the first
  // byte after the indent.
  int32_t text;
};

md_marker wick_md_list_marker(const md_state *s, const md_line &l) {
  const char *t = s->text;
  int32_t i = l.start + l.indent, e = trimmed_end(s, l);
  md_marker m = {WICK_MD_PARAGRAPH, 0, 0, i};
  // A marker with nothing after it still counts, as an empty item.
  if (i < e && (t[i] == '-' || t[i] == '+' || t[i] == '*') && (i + 1 >= e || is_ws(t[i + 1]))) {
    int32_t p = i + 1;
    while (p < e && is_ws(t[p])) p++;
    m.kind = WICK_MD_BULLET;
    m.text = p;
    // The tick box must be followed by a blank or the line end, so "- [x]y" stays a bullet.
    if (e - p >= 3 && t[p] == '[' && t[p + 2] == ']' && (t[p + 1] == ' ' || t[p + 1] == 'x' || t[p + 1] == 'X') &&
        (p + 3 >= e || is_ws(t[p + 3]))) {
      m.kind = WICK_MD_TASK;
      m.ticked = t[p + 1] != ' ';
      p += 3;
      while (p < e && is_ws(t[p])) p++;
      m.text = p;
    }
    return m;
  }
  int32_t d = i;
  // Up to ten digits are read so that a tenth can be noticed and refused. Nine digits fit in
  // uint32_t; a wrapped ten-digit value is not used.
  uint32_t num = 0;
  while (d < e && d - i < 10 && t[d] >= '0' && t[d] <= '9') num = num * 10 + static_cast<uint32_t>(t[d++] - '0');
  int32_t digits = d - i;
  if (digits >= 1 && digits <= 9 && d < e && (t[d] == '.' || t[d] == ')') && (d + 1 >= e || is_ws(t[d + 1]))) {
    int32_t p = d + 1;
    while (p < e && is_ws(t[p])) p++;
    m.kind = WICK_MD_ORDERED;
    m.number = num;
    m.text = p;
  }
  return m;
}

// Delimiter row: the column count and alignments, 0 when the line is none.
int32_t wick_md_delimiter_row(const md_state *s, const md_line &l, int32_t align[WICK_MD_MAX_COLUMNS]) {
  const char *t = s->text;
  int32_t i = l.start + l.indent, e = trimmed_end(s, l);
  if (i < e && t[i] == '|') i++;
  if (e > i && t[e - 1] == '|') e--;
  int32_t cols = 0;
  int32_t cell = i;
  // Runs once more at p == e to take in the last cell, which has no pipe after it.
  for (int32_t p = i;; p++) {
    if (p < e && t[p] != '|') continue;
    if (cols < WICK_MD_MAX_COLUMNS) {
      int32_t a = cell, b = p;
      while (a < b && is_ws(t[a])) a++;
      while (b > a && is_ws(t[b - 1])) b--;
      bool left = a < b && t[a] == ':';
      if (left) a++;
      bool right = b > a && t[b - 1] == ':';
      if (right) b--;
      // Each cell needs at least one dash besides its colons. ":--" and "---" give -1, ":-:" gives
      // 0 and "--:" gives 1.
      if (a >= b) return 0;
      for (int32_t q = a; q < b; q++)
        if (t[q] != '-') return 0;
      align[cols++] = left && right ? 0 : right ? 1 : -1;
    }
    if (p >= e) break;
    cell = p + 1;
  }
  return cols;
}

bool has_unescaped_pipe(const md_state *s, int32_t a, int32_t b) {
  for (int32_t i = a; i < b; i++)
    if (s->text[i] == '|' && (i == a || s->text[i - 1] != '\\')) return true;
  return false;
}

// A pipe alone is not enough: the next line must be a delimiter row. That is why one line of
// lookahead is needed.
bool table_starts(const md_state *s, size_t li) {
  const md_line &l = s->lines[li];
  if (li + 1 >= s->lines.size() || !has_unescaped_pipe(s, l.start, l.end)) return false;
  int32_t align[WICK_MD_MAX_COLUMNS];
  return wick_md_delimiter_row(s, s->lines[li + 1], align) > 0;
}

void wick_md_table_row(md_state *s, const md_line &l, bool header, int32_t columns, uint32_t table,
                       const int32_t *align) {
  wick_md_block *b = wick_md_add_block(s, WICK_MD_TABLE_ROW);
  if (!b) return;
  b->header = header;
  b->columns = columns;
  b->table = table;
  // Copies the whole array, so the caller must fill all WICK_MD_MAX_COLUMNS entries and not just
  // those in use.
  memcpy(b->align, align, sizeof b->align);
  const char *t = s->text;
  int32_t i = l.start + l.indent, e = trimmed_end(s, l);
  if (i < e && t[i] == '|') i++;
  // The outer closing pipe is removed unless it is escaped, in which case it belongs to the last
  // cell.
  if (e > i && t[e - 1] == '|' && !(e - 2 >= i && t[e - 2] == '\\')) e--;
  int32_t col = 0, cell = i;
  // Cells beyond the delimiter row's count are dropped, and a short row simply has no spans for
  // the columns it lacks.
  for (int32_t p = i; col < columns; p++) {
    if (p < e && !(t[p] == '|' && (p == i || t[p - 1] != '\\'))) continue;
    int32_t a = cell, z = p;
    while (a < z && is_ws(t[a])) a++;
    while (z > a && is_ws(t[z - 1])) z--;
    wick_md_parse_inline(s, a, z, 0, 0, 0, col);
    col++;
    if (p >= e) break;
    cell = p + 1;
  }
}

void close_container(md_state *s, int32_t body_end) {
  if (!s->box_kind) return;
  while (body_end > s->box_body_start && (s->text[body_end - 1] == '\r' || s->text[body_end - 1] == '\n')) body_end--;
  int32_t start = s->box_body_start, len = std::max(0, body_end - start);
  // The body's end is known only now, so the range is written back into the blocks added since the
  // container opened.
  for (int32_t k = s->box_first_block; k < s->doc->block_count; k++) {
    s->doc->blocks[k].box_start = start;
    s->doc->blocks[k].box_len = len;
  }
  s->box_kind = 0;
  s->box_number = s->box_title = s->box_title_len = 0;
}

void parse_heading(md_state *s, const md_line &l) {
  const char *t = s->text;
  int32_t i = l.start + l.indent, e = trimmed_end(s, l);
  int32_t n = 0;
  while (i + n < e && t[i + n] == '#') n++;
  wick_md_block *b = wick_md_add_block(s, WICK_MD_HEADING);
  if (!b) return;
  b->level = n;
  int32_t a = i + n;
  while (a < e && is_ws(t[a])) a++;
  int32_t z = e;
  while (z > a && t[z - 1] == '#') z--;
  // Closing marks are removed only after a blank or when nothing else is there: "# a ##" gives
  // "a", while "# C#" keeps "C#".
  if (z < e && (z == a || is_ws(t[z - 1]))) {
    while (z > a && is_ws(t[z - 1])) z--;
  } else {
    z = e;
  }
  wick_md_parse_inline(s, a, z, 0, 0, 0, 0);
}

// Quote markers: depth and where the text starts.
int32_t quote_depth(const md_state *s, const md_line &l, int32_t *text) {
  const char *t = s->text;
  int32_t i = l.start + l.indent, depth = 0;
  // Spaces between markers are skipped, so "> > a" and ">> a" both have depth 2.
  while (i < l.end && t[i] == '>') {
    depth++;
    i++;
    while (i < l.end && t[i] == ' ') i++;
  }
  *text = i;
  return depth;
}

size_t parse_quote(md_state *s, size_t li) {
  int32_t text;
  int32_t depth = quote_depth(s, s->lines[li], &text);
  wick_md_block *b = wick_md_add_block(s, WICK_MD_QUOTE);
  if (!b) return li + 1;
  b->level = depth;
  wick_md_parse_inline(s, text, std::max(text, trimmed_end(s, s->lines[li])), 0, 0, 0, 0);
  size_t k = li + 1;
  for (; k < s->lines.size() && !s->oom; k++) {
    const md_line &l = s->lines[k];
    if (is_blank(s, l)) break;
    int32_t at = l.start + l.indent;
    if (starts_quote(s, l)) {
      // A change of depth ends this block, and the caller starts a new quote from that line.
      if (quote_depth(s, l, &at) != depth) break;
    } else {
      char ch;
      int32_t tt, tl;
      // A line without a marker continues the quote unless it is one of these block starts.
      if (is_atx(s, l) || is_rule(s, l) || fence_open(s, l, &ch) || wick_md_container_line(s, l, &tt, &tl) >= 0)
        break;
    }
    wick_md_add_span(s, WICK_MD_SOFT_BREAK, at, 0, 0, 0, 0);
    wick_md_parse_inline(s, at, std::max(at, trimmed_end(s, l)), 0, 0, 0, 0);
  }
  return k;
}

// Tests for the other block starts, so that wick_md_parse gets to see such a line instead of
// having it absorbed into the text above.
bool ends_paragraph(const md_state *s, size_t k) {
  const md_line &l = s->lines[k];
  if (is_blank(s, l)) return true;
  char ch;
  int32_t tt, tl;
  if (l.indent <= 3 && (is_atx(s, l) || is_rule(s, l) || fence_open(s, l, &ch) || starts_quote(s, l))) return true;
  if (wick_md_container_line(s, l, &tt, &tl) >= 0) return true;
  if (wick_md_list_marker(s, l).kind != WICK_MD_PARAGRAPH) return true;
  return table_starts(s, k);
}

size_t parse_item_or_paragraph(md_state *s, size_t li) {
  const md_line &first = s->lines[li];
  md_marker m = wick_md_list_marker(s, first);
  wick_md_block *b = wick_md_add_block(s, m.kind);
  if (!b) return li + 1;
  // Two indent bytes make one level, capped at 6: an indent of 5 gives level 2.
  if (m.kind != WICK_MD_PARAGRAPH) b->level = std::min(first.indent / 2, 6);
  b->number = m.number;
  b->ticked = m.ticked;
  wick_md_parse_inline(s, m.text, std::max(m.text, trimmed_end(s, first)), 0, 0, 0, 0);
  size_t k = li + 1;
  for (; k < s->lines.size() && !s->oom && !ends_paragraph(s, k); k++) {
    const md_line &prev = s->lines[k - 1];
    const md_line &l = s->lines[k];
    const char *t = s->text;
    // Looks at the raw end of the previous line, since its trailing spaces were already trimmed
    // from the parsed text.
    bool two_spaces = prev.end - prev.start >= 2 && t[prev.end - 1] == ' ' && t[prev.end - 2] == ' ';
    bool backslash = prev.end > prev.start && t[prev.end - 1] == '\\';
    if (backslash) {
      wick_md_doc *d = s->doc;
      wick_md_block *cur = &d->blocks[d->block_count - 1];
      if (cur->span_count > 0) {
        wick_md_span *last = &d->spans[d->span_count - 1];
        // The backslash that asks for a hard break was already added as text, so it is taken off
        // the last span. The position check makes sure that the span really ends with it.
        if (last->length > 0 && last->start + last->length == prev.end) {
          // If the backslash was the span's only byte, the span goes too, and both counts must
          // drop together.
          if (--last->length == 0) {
            d->span_count--;
            cur->span_count--;
          }
        }
      }
    }
    int32_t at = l.start + l.indent;
    wick_md_add_span(s, (two_spaces || backslash) ? WICK_MD_HARD_BREAK : WICK_MD_SOFT_BREAK, at, 0, 0, 0, 0);
    wick_md_parse_inline(s, at, std::max(at, trimmed_end(s, l)), 0, 0, 0, 0);
  }
  return k;
}

size_t parse_code(md_state *s, size_t li, char ch, int32_t run) {
  const char *t = s->text;
  const md_line &l = s->lines[li];
  wick_md_block *b = wick_md_add_block(s, WICK_MD_CODE);
  if (!b) return li + 1;
  int32_t i = l.start + l.indent + run;
  while (i < l.end && is_ws(t[i])) i++;
  // Keeps the first word after the fence, cut to leave room for a final zero, which the cleared
  // block already provides.
  int32_t n = 0;
  while (i < l.end && !is_ws(t[i]) && t[i] != '\r' && n < WICK_MD_INFO_BYTES - 1) b->info[n++] = t[i++];
  size_t k = li + 1;
  for (; k < s->lines.size(); k++) {
    const md_line &c = s->lines[k];
    if (c.indent > 3) continue;
    int32_t p = c.start + c.indent, e = trimmed_end(s, c), r = 0;
    while (p + r < e && t[p + r] == ch) r++;
    // The closer needs the same character, at least as many as the opener, and only blanks after
    // it. Thus a four-mark fence can contain a three-mark one.
    if (r >= run && p + r == e) break;
  }
  if (k > li + 1) {
    // The body is a single span from first to last body line, including the line breaks between
    // them, and gets no inline pass.
    int32_t a = s->lines[li + 1].start, z = s->lines[k - 1].end;
    wick_md_add_span(s, 0, a, z - a, 0, 0, 0);
  }
  // Skips the closing line. An unclosed fence takes in the rest of the text, so there is none to
  // skip.
  return k < s->lines.size() ? k + 1 : k;
}

size_t parse_table(md_state *s, size_t li) {
  int32_t align[WICK_MD_MAX_COLUMNS];
  // Columns past the parsed count keep -1, as each row copies the full array.
  for (int32_t &a : align) a = -1;
  int32_t cols = wick_md_delimiter_row(s, s->lines[li + 1], align);
  // All rows of a table carry the same number, which separates adjacent tables.
  uint32_t table = static_cast<uint32_t>(s->doc->table_count++);
  wick_md_table_row(s, s->lines[li], true, cols, table, align);
  size_t k = li + 2;
  for (; k < s->lines.size() && !s->oom; k++) {
    const md_line &l = s->lines[k];
    if (is_blank(s, l) || !has_unescaped_pipe(s, l.start, l.end)) break;
    wick_md_table_row(s, l, false, cols, table, align);
  }
  return k;
}

bool build_lines(md_state *s) {
  try {
    s->lines.reserve(256);
    int32_t start = 0;
    // Goes on to i == len so that a last line without LF is stored too. The length is tested
    // before the byte is read, so the text needs no terminator.
    for (int32_t i = 0;; i++) {
      if (i == s->len || s->text[i] == '\n') {
        md_line l = {start, i, 0};
        if (l.end > l.start && s->text[l.end - 1] == '\r') l.end--;
        while (l.start + l.indent < l.end && is_ws(s->text[l.start + l.indent])) l.indent++;
        s->lines.push_back(l);
        if (i == s->len) break;
        start = i + 1;
      }
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

}  // namespace

// Resets the counts but keeps the arrays of an earlier parse for reuse, so a new document must be
// zeroed before its first call. Empty text succeeds with no blocks.
bool wick_md_parse(wick_md_doc *doc, const char *text, int32_t length) {
  if (!doc) return false;
  doc->block_count = 0;
  doc->span_count = 0;
  doc->table_count = 0;
  if (!text || length <= 0) return true;
  md_state s{};
  s.text = text;
  s.len = length;
  s.doc = doc;
  try {
    if (!build_lines(&s)) return false;
    size_t li = 0;
    while (li < s.lines.size() && !s.oom) {
      const md_line &l = s.lines[li];
      if (is_blank(&s, l)) {
        li++;
        continue;
      }
      int32_t title, title_len;
      char ch;
      int32_t run;
      // The first matching test wins. Rules come before list items, so "* * *" is not read as a
      // bullet; what matches nothing becomes a paragraph.
      int box = wick_md_container_line(&s, l, &title, &title_len);
      if (box >= 0) {
        // Any container line ends the open container first, so containers do not nest.
        close_container(&s, l.start);
        if (box > 0) {
          s.box_kind = box;
          s.box_number = ++s.box_counter;
          s.box_title = title;
          s.box_title_len = title_len;
          // The body starts on the next line; a container opened on the last line gets an empty
          // body at the text's end.
          s.box_body_start = li + 1 < s.lines.size() ? s.lines[li + 1].start : s.len;
          s.box_first_block = doc->block_count;
        }
        li++;
      } else if ((run = fence_open(&s, l, &ch)) > 0) {
        li = parse_code(&s, li, ch, run);
      } else if (is_atx(&s, l)) {
        parse_heading(&s, l);
        li++;
      } else if (is_rule(&s, l)) {
        wick_md_add_block(&s, WICK_MD_RULE);
        li++;
      } else if (table_starts(&s, li)) {
        li = parse_table(&s, li);
      } else if (starts_quote(&s, l)) {
        li = parse_quote(&s, li);
      } else {
        li = parse_item_or_paragraph(&s, li);
      }
    }
    // A container still open at the end extends to the end of the text.
    close_container(&s, s.len);
  } catch (const std::bad_alloc &) {
    // The vectors used in the inline pass throw on failure; this brings them to the same cleanup
    // as a failed grow.
    s.oom = true;
  }
  if (s.oom) {
    wick_md_free(doc);
    return false;
  }
  return true;
}

void wick_md_free(wick_md_doc *doc) {
  if (!doc) return;
  free(doc->blocks);
  free(doc->spans);
  // Clearing the pointers and capacities lets the document be parsed into or freed again.
  memset(doc, 0, sizeof *doc);
}

bool wick_md_is_markdown_path(const char *path) {
  if (!path) return false;
  const char *dot = strrchr(path, '.');
  if (!dot) return false;
  const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
  // A dot before the last separator belongs to a directory name, as in "notes.md/file".
  if ((slash && slash > dot) || (back && back > dot)) return false;
  static const char *const exts[] = {"md", "markdown", "mdown", "mkd"};
  // Setting bit 0x20 lowers ASCII capitals, so "MD" matches "md"; both strings must end together,
  // so "mdx" does not.
  for (const char *e : exts) {
    const char *a = dot + 1;
    while (*a && *e && (*a | 0x20) == *e) a++, e++;
    if (!*a && !*e) return true;
  }
  return false;
}
