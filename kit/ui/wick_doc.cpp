// Document viewer: the object, file kinds, loading, decoding, the reader thread and its hand-back.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "kit/ui/wick_doc_internal.h"
#include "platform/plat_file.h"

namespace {

// Turns a path or a block of bytes into the text a viewer shows. A reader thread reads and decodes
// the file, leaves the outcome in the pending fields and raises done as its last step;
// wick_doc_poll on the UI thread then joins it, moves the pending text into place and rebuilds the
// line index and the Markdown. Bytes from memory take the same hand-over without a thread. The
// pending fields belong to the thread while it runs, so the UI side joins before touching them.
// Reopening the path on show keeps the old text until a new read succeeds.
const char *const numbered_exts[] = {"json", "ini", "cfg",  "csv", "tsv",  "xml", "html", "htm",
                                     "css",  "js",  "ts",   "c",   "h",    "cpp", "hpp",  "cs",
                                     "py",   "rs",  "go",   "java", "sh",  "bat", "ps1",  "yaml",
                                     "yml",  "toml", "cmake", "mjs", "jsx", "tsx", "sql",  "jsonl"};
const char *const prose_exts[] = {"txt", "md", "log", "rtf", "nfo"};

bool ascii_iequal(const char *a, const char *b) {
  for (; *a && *b; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  // Both strings must end together, or "c" would match "cpp".
  return !*a && !*b;
}

// The part after the last "." that stands after every folder separator; "" when none.
const char *extension(const char *path) {
  const char *dot = strrchr(path, '.');
  if (!dot) return "";
  const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
  // A dot inside a folder name is no extension: in "a.b/file" the slash stands after the dot, so
  // the result is "".
  if ((slash && slash > dot) || (back && back > dot)) return "";
  return dot + 1;
}

int list_kind(const char *path) {  // 1 numbered list, 2 prose list, 0 neither
  const char *ext = extension(path);
  if (!*ext) return 0;
  for (const char *e : numbered_exts)
    if (ascii_iequal(ext, e)) return 1;
  for (const char *e : prose_exts)
    if (ascii_iequal(ext, e)) return 2;
  return 0;
}

bool regular_file(const char *path) {
  std::error_code ec;
  // The error_code overload reports a failed query as false instead of throwing.
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// Text unless a NUL byte stands in the first 8 KiB (a UTF-16 mark counts as text).
bool wick_doc_sniff_text(const char *path) {
  std::string head;
  if (plat_file_read_regular(path, &head, 8192, nullptr) != PLAT_READ_OK) return false;
  const char *buf = head.data();
  size_t n = head.size();
  if (n == 0) return true;
  // Tested before the NUL search, because plain Latin text in UTF-16 has a zero byte in every
  // unit.
  if (n >= 2 && ((buf[0] == '\xFF' && buf[1] == '\xFE') || (buf[0] == '\xFE' && buf[1] == '\xFF'))) return true;
  return memchr(buf, 0, n) == nullptr;
}

// Writes one code point as one to four bytes: 0x20AC falls in the three-byte range and becomes E2
// 82 AC. Surrogates are not checked here, so callers must replace them first.
void put_utf8(std::string *out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends a code point with the viewer's normalisation: CR dropped, TAB as four spaces.
void put_norm(std::string *out, uint32_t cp) {
  // CR LF thus becomes LF, and a CR standing alone makes no line break.
  if (cp == '\r') return;
  if (cp == '\t') {
    out->append("    ");
    return;
  }
  put_utf8(out, cp);
}

// Length of the valid UTF-8 sequence at p (strict: no overlongs, surrogates or values above U+10FFFF), 0 if none.
int utf8_seq(const unsigned char *p, size_t avail, uint32_t *cp) {
  unsigned char c = p[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  int n;
  uint32_t v, min;
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so neither range
  // is a lead byte. min is the smallest value that needs n bytes.
  if (c >= 0xC2 && c <= 0xDF) n = 2, v = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, v = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, v = c & 0x07, min = 0x10000;
  else return 0;
  if (avail < static_cast<size_t>(n)) return 0;
  for (int k = 1; k < n; k++) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[k] & 0x3F);
  }
  // Catches what the lead byte alone can't: E0 80 80 gives 0, below min 0x800, and ED A0 80 gives
  // the surrogate 0xD800.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map to the C1 controls as the system does.
const uint16_t cp1252_high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void decode_utf16(const unsigned char *p, size_t units, bool big, bool cut, std::string *out) {
  auto unit = [&](size_t i) -> uint32_t {
    // Built from single bytes, so neither the host's byte order nor the alignment of p matters.
    return big ? (uint32_t(p[2 * i]) << 8 | p[2 * i + 1]) : (uint32_t(p[2 * i + 1]) << 8 | p[2 * i]);
  };
  // A cut text never ends in the first half of a surrogate pair.
  if (cut && units > 0 && unit(units - 1) >= 0xD800 && unit(units - 1) <= 0xDBFF) units--;
  for (size_t i = 0; i < units; i++) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra i++ then skips the
      // second half.
      put_norm(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      i++;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Half a pair has no valid UTF-8 form, so the replacement character stands in for it.
      put_norm(out, 0xFFFD);
    } else {
      put_norm(out, u);
    }
  }
}

}  // namespace

// Returns the length without a sequence cut off at the end. It steps back over at most three
// continuation bytes to the lead byte and compares the bytes present with those the lead asks for.
// With length 10 and a tail of E2 82, the lead is at index 8, needs 3 bytes and has 2, so 8 is
// returned. Other malformed tails are left for the decoder to judge.
size_t wick_doc_utf8_whole(const char *bytes, size_t length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
  size_t i = length, back = 0;
  while (i > 0 && back < 3 && (p[i - 1] & 0xC0) == 0x80) i--, back++;
  if (i == 0) return length;
  unsigned char lead = p[i - 1];
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (lead >= 0xC0 && length - (i - 1) < need) return i - 1;  // a lead byte whose sequence was cut
  return length;
}

// Tries a UTF-16 mark, then strict UTF-8, then Windows-1252, which accepts every byte. So false
// means only that memory ran out, and out is then empty.
bool wick_doc_decode(const char *bytes, size_t length, bool cut, std::string *out) {
  try {
    out->clear();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    out->reserve(length * 2 + 16);
    if (length >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
      // The mark takes one unit and an odd last byte is ignored: 7 bytes give 7 / 2 - 1 = 2 units.
      decode_utf16(p + 2, length / 2 - 1, p[0] == 0xFE, cut, out);
      return true;
    }
    if (length > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3, length -= 3;
    // Only a cut text may lose its tail. In a complete text an unfinished sequence makes the UTF-8
    // check fail.
    size_t n = cut ? wick_doc_utf8_whole(reinterpret_cast<const char *>(p), length) : length;
    bool valid = true;
    // The whole text is checked before anything is written, since a single bad byte changes the
    // decoding of all of it.
    for (size_t i = 0; i < n && valid;) {
      uint32_t cp;
      int k = utf8_seq(p + i, n - i, &cp);
      if (!k) valid = false;
      i += static_cast<size_t>(k);
    }
    if (valid) {
      // Copying byte by byte is enough: CR and TAB are below 0x80 and never occur inside a longer
      // UTF-8 sequence.
      for (size_t i = 0; i < n; i++) {
        if (p[i] == '\r') continue;
        if (p[i] == '\t')
          out->append("    ");
        else
          out->push_back(static_cast<char>(p[i]));
      }
      return true;
    }
    // Runs to length, not n, as each byte is a character of its own here.
    for (size_t i = 0; i < length; i++) {
      unsigned char c = p[i];
      // Bytes from 0xA0 up equal their code points; only 0x80..0x9F need the table, so 0x80
      // becomes 0x20AC.
      put_norm(out, c >= 0x80 && c < 0xA0 ? cp1252_high[c - 0x80] : c);
    }
    return true;
  } catch (const std::bad_alloc &) {
    out->clear();
    return false;
  }
}

// Unknown extensions and names without one count as numbered; only the prose list and NULL don't.
bool wick_doc_is_numbered_path(const char *path) { return path && list_kind(path) != 2; }

bool wick_doc_can_open(const char *path) {
  // An accepted path is at most 1023 bytes, so it fits v->path with its terminator.
  if (!path || !*path || strlen(path) >= WICK_DOC_PATH_BYTES) return false;
  // Only regular files: a FIFO or device would block the reader (or this sniff) forever.
  if (!regular_file(path)) return false;
  // A listed extension decides alone; the content is sniffed only for other names.
  if (list_kind(path)) return true;
  return wick_doc_sniff_text(path);
}

namespace {

// Returns a malloc'd copy that the viewer later releases with free. An empty string still gives a
// non-null pointer, which lets wick_doc_poll tell an emptied file from a failed read.
char *copy_out(const std::string &s) {
  char *p = static_cast<char *>(malloc(s.size() + 1));
  if (p) memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Keeps the rule that pending_text is null exactly when pending_failed is set; a failed copy
// counts as a failed read.
void set_pending(wick_doc_viewer *v, bool ok, const std::string &text, bool truncated) {
  v->pending_text = ok ? copy_out(text) : nullptr;
  v->pending_len = v->pending_text ? text.size() : 0;
  v->pending_failed = !v->pending_text;
  v->pending_truncated = truncated;
}

// Takes its own copy of the path and writes nothing in the viewer but the pending fields and done.
void wick_doc_reader_thread(wick_doc_viewer *v, std::string path) {
  bool ok = false, truncated = false;
  std::string text;
  {
    // Opened without blocking and checked on the descriptor: a FIFO swapped in after the check in
    // wick_doc_open is refused at once, so clearing the view (which joins this thread) never hangs.
    std::string raw;
    if (plat_file_read_regular(path, &raw, WICK_DOC_SIZE_CAP, &truncated) == PLAT_READ_OK) {
      try {
        ok = wick_doc_decode(raw.data(), raw.size(), truncated, &text);
      } catch (const std::bad_alloc &) {
        ok = false;
      }
    }
  }
  set_pending(v, ok, text, truncated);
  // Must come last: once the UI thread sees 1, it expects the pending fields to be complete.
  v->done.exchange(1);
}

void join_reader(wick_doc_viewer *v) {
  // Joining a thread that never started or was already joined would throw, hence the test.
  if (v->reader.joinable()) v->reader.join();
}

void reset_lists(wick_doc_viewer *v) {
  // Only the counts go to zero; the arrays stay allocated for the next layout until wick_doc_free.
  v->run_count = v->run_text_len = v->box_count = v->anchor_count = 0;
}

// The previous reader must be joined first, because assigning to a std::thread that is still
// joinable ends the program. The flags are set before the start, or a quick reader's done could be
// overwritten with 0.
bool start_reader(wick_doc_viewer *v) {
  v->loading.exchange(1);
  v->done.exchange(0);
  v->pending_truncated = v->pending_failed = 0;
  try {
    v->reader = std::thread(wick_doc_reader_thread, v, std::string(v->path));
    return true;
  } catch (const std::system_error &) {
    v->loading.exchange(0);
    return false;
  }
}

// Counts the line feeds, then records where each line starts. The entry after the last line holds
// text_len, so a line's end can be read from the next entry. If the allocation fails, line_count
// stays 0.
void build_line_index(wick_doc_viewer *v) {
  free(v->line_starts);
  v->line_starts = nullptr;
  v->line_count = 0;
  int32_t lf = 0;
  for (int32_t i = 0; i < v->text_len; i++) lf += v->text[i] == '\n';
  v->line_starts = static_cast<int32_t *>(malloc(sizeof(int32_t) * (static_cast<size_t>(lf) + 2)));
  if (!v->line_starts) return;
  int32_t n = 0;
  v->line_starts[n++] = 0;
  for (int32_t i = 0; i < v->text_len; i++)
    if (v->text[i] == '\n') v->line_starts[n++] = i + 1;
  v->line_starts[n] = v->text_len;
  v->line_count = lf + 1;
  // A final line feed opens no extra line: "a\nb\n" has starts 0, 2, 4 and the count drops from 3
  // to 2, with the 4 now serving as the end entry.
  if (lf > 0 && v->line_starts[lf] == v->text_len) v->line_count = lf;
}

}  // namespace

wick_doc_viewer *wick_doc_new(void) {
  wick_doc_viewer *v = new (std::nothrow) wick_doc_viewer();
  if (!v) return nullptr;
  // Zero is a valid index, so "none" has to be set as -1 after the zeroing.
  v->hover_link = v->sel_anchor_run = v->sel_caret_run = v->pressed_link = -1;
  v->pressed_copy = v->copied_box = -1;
  return v;
}

// Back to an empty viewer, ready for another document. The raw switch, the animation flag, the
// callbacks and the layout arrays survive.
void wick_doc_clear(wick_doc_viewer *v) {
  if (!v) return;
  // Comes first because a running reader still writes the pending fields freed below.
  join_reader(v);
  free(v->text);
  free(v->line_starts);
  free(v->pending_text);
  wick_md_free(&v->md);
  v->text = v->pending_text = nullptr;
  v->line_starts = nullptr;
  v->text_len = v->line_count = 0;
  v->pending_len = 0;
  v->path[0] = 0;
  v->numbered = v->truncated = v->failed = v->markdown = v->layout_valid = 0;
  v->loading.exchange(0);
  v->done.exchange(0);
  v->reloading = v->restore_scroll = v->reload_queued = 0;
  v->scroll = v->scroll_target = v->saved_scroll = 0;
  reset_lists(v);
  v->sel_anchor_run = v->sel_caret_run = -1;
  v->sel_anchor_off = v->sel_caret_off = 0;
  v->selecting = 0;
  v->hover_link = v->pressed_link = v->pressed_copy = v->copied_box = -1;
}

void wick_doc_free(wick_doc_viewer *v) {
  if (!v) return;
  // Also joins the reader; destroying a joinable std::thread would end the program.
  wick_doc_clear(v);
  free(v->runs);
  free(v->run_text);
  free(v->boxes);
  free(v->anchors);
  delete v;
}

// Three cases: a reload already running is asked to run once more, a shown document is reloaded
// behind its old text, and anything else is cleared and read afresh.
bool wick_doc_open(wick_doc_viewer *v, const char *path) {
  if (!v || !wick_doc_can_open(path)) return false;
  bool same = strcmp(path, v->path) == 0;
  if (same && v->reloading) {
    // Several requests during one reload collapse into a single further one, started by
    // wick_doc_poll.
    v->reload_queued = 1;
    return true;
  }
  if (same && v->text && !v->loading.load()) {
    join_reader(v);
    v->reloading = 1;
    // While restore_scroll is set, no draw has yet applied the earlier saved position, so that one
    // is kept.
    if (!v->restore_scroll) v->saved_scroll = v->scroll_target;
    if (!start_reader(v)) v->reloading = 0;
    return true;
  }
  // The same path without a text keeps its selection and pressed link across the clear, which
  // resets both.
  int32_t ar = v->sel_anchor_run, ao = v->sel_anchor_off, cr = v->sel_caret_run, co = v->sel_caret_off;
  uint8_t selecting = v->selecting;
  int32_t pressed = v->pressed_link;
  wick_doc_clear(v);
  if (same) {
    v->sel_anchor_run = ar, v->sel_anchor_off = ao, v->sel_caret_run = cr, v->sel_caret_off = co;
    v->selecting = selecting;
    v->pressed_link = pressed;
  }
  memcpy(v->path, path, strlen(path) + 1);
  v->numbered = wick_doc_is_numbered_path(path);
  v->markdown = wick_md_is_markdown_path(path);
  if (!start_reader(v)) v->failed = 1;
  return true;
}

bool wick_doc_set_text(wick_doc_viewer *v, const char *name, const char *bytes, int64_t length) {
  if (!v || !bytes || length < 0) return false;
  wick_doc_clear(v);
  if (!name) name = "";
  size_t n = strlen(name);
  // Unlike a path, an overlong name is cut.
  if (n >= WICK_DOC_PATH_BYTES) n = WICK_DOC_PATH_BYTES - 1;
  memcpy(v->path, name, n);
  v->path[n] = 0;
  v->numbered = wick_doc_is_numbered_path(v->path);
  v->markdown = wick_md_is_markdown_path(v->path);
  bool cut = length > WICK_DOC_SIZE_CAP;
  size_t keep = cut ? static_cast<size_t>(WICK_DOC_SIZE_CAP) : static_cast<size_t>(length);
  std::string text;
  bool ok = wick_doc_decode(bytes, keep, cut, &text);
  set_pending(v, ok, text, cut);
  // Poses as a finished reader, so the next wick_doc_poll installs the text, or the failure, in
  // the usual way.
  v->loading.exchange(1);
  v->done.exchange(1);
  return ok;
}

void wick_doc_set_scroll(wick_doc_viewer *v, float lines) {
  if (!v) return;
  // Written as a negation so that NaN becomes 0 too. The upper limit is applied at the next draw.
  if (!(lines > 0)) lines = 0;
  v->scroll = v->scroll_target = lines;
}

void wick_doc_set_no_animation(wick_doc_viewer *v, bool flag) {
  if (v) v->no_animation = flag;
}

void wick_doc_set_measure(wick_doc_viewer *v, wick_doc_measure_fn fn, void *user) {
  if (!v) return;
  v->measure = fn;
  v->measure_user = user;
  // Run positions depend on measured widths, so the Markdown layout must be rebuilt.
  v->layout_valid = 0;
}

void wick_doc_set_url_opener(wick_doc_viewer *v, wick_doc_open_url_fn fn, void *user) {
  if (!v) return;
  v->open_url = fn;
  v->open_url_user = user;
}

void wick_doc_poll(wick_doc_viewer *v) {
  if (!v || v->loading.load() != 1) return;
  int32_t expected = 0;
  // Swapping 0 for 0 changes nothing and merely tests the flag.
  if (v->done.compare_exchange_strong(expected, 0)) return;  // still 0: not finished
  join_reader(v);
  if (v->reloading) {
    // An emptied file is a result like any other: only a failed read keeps the old text.
    if (v->pending_failed || !v->pending_text) {
      free(v->pending_text);
      v->pending_text = nullptr;
      v->pending_len = 0;
      // Cleared before the queued open below, which would otherwise only queue itself again.
      v->reloading = 0;
      v->loading.exchange(0);
      if (v->reload_queued) {
        v->reload_queued = 0;
        char path[WICK_DOC_PATH_BYTES];
        // A copy is passed because wick_doc_open may clear v->path before it reads its argument.
        memcpy(path, v->path, sizeof path);
        wick_doc_open(v, path);
      }
      return;
    }
    free(v->text);
    v->text = nullptr;
    wick_md_free(&v->md);
    v->reloading = 0;
    v->restore_scroll = 1;
    // Box indices belong to the old layout and may mean other boxes in the new one.
    v->pressed_copy = -1;
  }
  free(v->text);
  // Ownership moves here; pending_text is then nulled so that wick_doc_clear won't free the text
  // twice.
  v->text = v->pending_text;
  // Fits: with 2 MiB of source, the worst growth is a tab's one byte to four, 8 MiB in all.
  v->text_len = static_cast<int32_t>(v->pending_len);
  v->pending_text = nullptr;
  v->pending_len = 0;
  v->truncated = v->pending_truncated;
  v->failed = v->pending_failed;
  wick_md_free(&v->md);
  if (v->text) {
    build_line_index(v);
    if (v->markdown) wick_md_parse(&v->md, v->text, v->text_len);
  }
  v->layout_valid = 0;
  v->loading.exchange(0);
  if (v->reload_queued) {
    v->reload_queued = 0;
    if (v->text) {
      char path[WICK_DOC_PATH_BYTES];
      memcpy(path, v->path, sizeof path);
      wick_doc_open(v, path);
    }
  }
}
