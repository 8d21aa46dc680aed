// JSON toolkit: a validating reader that works in place on the caller's text and allocates nothing,
// typed views into that text with iterators and accessors, and a bounded writer that counts past its
// capacity so callers can measure a text before they fill a buffer with it.
// No dependencies; keeps no state of its own, so any thread may call it.
#pragma once
#include <cstddef>
#include <cstdint>

// Limits of the reader, each for a reason:
enum {
  WICK_JSON_MAX_DEPTH = 64,  // nesting of arrays and objects; deeper text is refused, never recursed into
};

// Kind of a value, taken from its first byte.
enum wick_json_type : int32_t {
  WICK_JSON_NONE = 0,    // not a value
  WICK_JSON_NULL = 1,    // n
  WICK_JSON_BOOL = 2,    // t or f
  WICK_JSON_NUMBER = 3,  // - or a digit
  WICK_JSON_STRING = 4,  // " (the span includes both quotes)
  WICK_JSON_ARRAY = 5,   // [ ... ] inclusive
  WICK_JSON_OBJECT = 6,  // { ... } inclusive
};

// A view of one value in the caller's text; only as valid as that text. Nothing is copied.
struct wick_json_value {
  int32_t type;       // wick_json_type
  const char *start;  // first byte of the value
  uint64_t len;       // length of the value's text in bytes
};

// The unread inside of an array or object.
struct wick_json_iter {
  const char *cur;
  const char *end;
};

// Flags of wick_json_string_copy.
enum {
  WICK_JSON_TRUNCATED = 1,  // the text did not fit; cut at a whole character
  WICK_JSON_REPAIRED = 2,   // an invalid escape or UTF-8 sequence became U+FFFD
};

// --- Reading ---------------------------------------------------------------------------------------
// Validates the whole text strictly (RFC 8259; a UTF-8 BOM and surrounding whitespace allowed; the
// text need not be NUL-terminated). True with the root value (root may be null). False with the first
// error written into err (may be null), e.g. "truncated at byte 4", and root = {0, text, 0}.
bool wick_json_parse(const char *text, uint64_t len, wick_json_value *root, char *err, size_t err_size);

// --- Walking (text that passed wick_json_parse) -----------------------------------------------------
void wick_json_iter_init(wick_json_iter *it, const wick_json_value *v);  // empty unless array/object
bool wick_json_next_element(wick_json_iter *it, wick_json_value *out);  // false at the end
bool wick_json_next_member(wick_json_iter *it, wick_json_value *key, wick_json_value *val);  // key is a string value

// --- Indexed walking (opt-in) -----------------------------------------------------------------------
// The plain walk above finds where each value ends by reading it, so walking a whole document reads
// deep values once per level. An index, filled during validation into the caller's storage, records
// where every value and key starts and ends, so the cursors below step from value to value without
// reading the text, over any container at once. Still no allocation: the caller sizes the storage
// (count says how much was needed).

// One entry per value and per key, in the order they start; offsets from the text's start.
struct wick_json_span {
  uint32_t start;  // first byte
  uint32_t end;    // the byte after the value
  uint32_t next;   // the entry after everything inside (for a scalar, the entry after its own)
};

struct wick_json_index {
  wick_json_span *spans;  // the caller's storage
  uint64_t cap;           // entries it holds
  uint64_t count;         // entries the text needs, counted past cap
  const char *text;       // the text indexed (null until a parse succeeds)
  uint64_t len;
};

// A value reached through an index: arrays and objects carry their entry.
constexpr uint64_t WICK_JSON_NO_SLOT = ~0ull;  // the slot of a scalar
struct wick_json_node {
  wick_json_value value;
  uint64_t slot;
};

struct wick_json_cursor {
  const char *cur;
  const char *end;
  const wick_json_index *index;
  uint64_t slot;  // the next entry inside
  uint64_t stop;  // the entry after the container
};

void wick_json_index_init(wick_json_index *ix, wick_json_span *spans, uint64_t cap);
// An entry count that is always enough for a text of len bytes (each value but the outermost comes
// after a bracket, comma or colon of its own).
uint64_t wick_json_index_capacity(uint64_t len);
// Validates exactly as wick_json_parse does (same verdict, same root, same error text) and fills the
// index (ix may be null). The index is usable when count <= cap and the text is under 4 GiB;
// otherwise the cursors still walk correctly, by reading, as the plain iterators do. A first pass
// with no storage measures: count then says how many entries to give.
bool wick_json_parse_indexed(const char *text, uint64_t len, wick_json_index *ix, wick_json_node *root,
                             char *err, size_t err_size);
bool wick_json_index_usable(const wick_json_index *ix);

// Cursors give the same values in the same order as the plain iterators. A node that did not come
// from this index (or an unusable one) is walked by reading, never trusted blindly.
void wick_json_cursor_init(wick_json_cursor *c, const wick_json_index *ix, const wick_json_node *n);
bool wick_json_cursor_next_element(wick_json_cursor *c, wick_json_node *out);  // false at the end
bool wick_json_cursor_next_member(wick_json_cursor *c, wick_json_value *key, wick_json_node *val);

// --- Accessors ---------------------------------------------------------------------------------------
// Each returns false on a type mismatch or a failed conversion and then sets its output to zero,
// so the return value (never the output) tells "absent or wrong" from a real zero.
bool wick_json_get_bool(const wick_json_value *v, bool *out);
bool wick_json_get_int64(const wick_json_value *v, int64_t *out);  // exact integers only
bool wick_json_get_double(const wick_json_value *v, double *out);  // correctly rounded
bool wick_json_get_float(const wick_json_value *v, float *out);    // correctly rounded (not via double)

// Decimal text to binary, correctly rounded to nearest-even at 24 (float) or 53 (double) significand
// bits, subnormals included. False on bad text, overflow or other bit counts.
bool wick_json_number(const char *text, uint64_t len, int bits, double *out);

// Unescapes a string value into buf as UTF-8, always NUL-terminated, cut at a whole character.
// Returns the bytes written (NUL not counted); flags (may be null) gets WICK_JSON_TRUNCATED/REPAIRED.
// Not a string: 0 and an empty buffer. A null or zero-size buffer is never touched.
size_t wick_json_string_copy(const wick_json_value *v, char *buf, size_t size, uint32_t *flags);

// The buffer size that holds any string value of v's length whole, NUL included: decoding can grow a
// text, since each invalid byte becomes the three bytes of U+FFFD.
uint64_t wick_json_string_capacity(const wick_json_value *v);

// True when the string value's unescaped content equals name byte for byte.
bool wick_json_key_is(const wick_json_value *v, const char *name);
// The value of an object's first member named name; false (out untouched) when v is no object or
// has no such member.
bool wick_json_member(const wick_json_value *v, const char *name, wick_json_value *out);

// --- Writing -----------------------------------------------------------------------------------------
// The caller lays out the document; the writer appends without overrunning buf and counts everything,
// so a first pass with buf = null measures and a second into len + 1 bytes writes the same text.
struct wick_json_writer {
  char *buf;     // output, or null to only measure
  uint64_t cap;  // capacity of buf (0 when buf is null)
  uint64_t len;  // bytes written so far, counting those that did not fit
};

void wick_json_writer_init(wick_json_writer *w, char *buf, uint64_t cap);
void wick_json_write_bytes(wick_json_writer *w, const void *bytes, uint64_t count);
void wick_json_write_raw(wick_json_writer *w, const char *text);  // NUL-terminated, unescaped
void wick_json_write_char(wick_json_writer *w, char c);
// A quoted, escaped string of at most count bytes of text (stops at a NUL); invalid UTF-8 -> U+FFFD.
void wick_json_write_string(wick_json_writer *w, const char *text, uint64_t count);
// NUL-terminates (or empties a buffer the text did not fit) and returns the full length.
uint64_t wick_json_writer_finish(wick_json_writer *w);
