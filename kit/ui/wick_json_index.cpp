// JSON reader: the index filled during validation (wick_json_parse_indexed, beside the validator in
// wick_json.cpp) and the cursors that walk through it.
#include "kit/ui/wick_json.h"

#include "kit/ui/wick_json_internal.h"

void wick_json_index_init(wick_json_index *ix, wick_json_span *spans, uint64_t cap) {
  if (ix) *ix = wick_json_index{spans, spans ? cap : 0, 0, nullptr, 0};
}

uint64_t wick_json_index_capacity(uint64_t len) { return len / 2 + 1; }

bool wick_json_index_usable(const wick_json_index *ix) {
  return ix && ix->text && ix->spans && ix->count <= ix->cap && ix->len < (1ull << 32);
}

void wick_json_cursor_init(wick_json_cursor *c, const wick_json_index *ix, const wick_json_node *n) {
  if (!c) return;
  *c = wick_json_cursor{nullptr, nullptr, nullptr, 0, 0};
  if (!n) return;
  const wick_json_value *v = &n->value;
  if (!v->start || v->len < 2 || (v->type != WICK_JSON_ARRAY && v->type != WICK_JSON_OBJECT)) return;
  c->cur = v->start + 1;
  c->end = v->start + v->len - 1;
  // The node's entry must be this very container of the indexed text.
  if (!wick_json_index_usable(ix) || n->slot >= ix->count || v->start < ix->text || v->start >= ix->text + ix->len)
    return;
  const wick_json_span &s = ix->spans[n->slot];
  uint64_t at = (uint64_t)(v->start - ix->text);
  if (s.start == at && s.end - s.start == v->len && s.next > n->slot && s.next <= ix->count) {
    c->index = ix;
    c->slot = n->slot + 1;
    c->stop = s.next;
  }
}

namespace {
void set_node(wick_json_node *n, int32_t type, const char *start, uint64_t len, uint64_t slot) {
  n->value.type = type;
  n->value.start = start;
  n->value.len = len;
  n->slot = slot;
}

// The entry at the cursor as a node, when it lies where the cursor stands; otherwise the cursor stops
// trusting the index and reads on from where it is. Fields are stored one by one: a node built whole
// and copied out stalls on the copy.
[[gnu::always_inline]] inline bool cursor_entry(wick_json_cursor *c, wick_json_node *out) {
  const wick_json_index *ix = c->index;
  const wick_json_span &s = ix->spans[c->slot];
  const char *b = ix->text + s.start, *e = ix->text + s.end;
  int32_t type = b < e ? wick_json_type_of((uint8_t)*b) : WICK_JSON_NONE;
  bool nested = type == WICK_JSON_ARRAY || type == WICK_JSON_OBJECT;
  uint64_t next = nested ? s.next : c->slot + 1;
  if (type == WICK_JSON_NONE || b < c->cur || e > c->end || next <= c->slot || next > c->stop) {
    c->index = nullptr;
    return false;
  }
  set_node(out, type, b, (uint64_t)(e - b), nested ? c->slot : WICK_JSON_NO_SLOT);
  c->slot = next;
  c->cur = e;
  return true;
}
}  // namespace

bool wick_json_cursor_next_element(wick_json_cursor *c, wick_json_node *out) {
  wick_json_node scratch;
  if (!out) out = &scratch;
  set_node(out, WICK_JSON_NONE, nullptr, 0, WICK_JSON_NO_SLOT);
  if (!c || !c->cur) return false;
  if (c->index) {
    if (c->slot >= c->stop) {
      c->cur = c->end;
      return false;
    }
    if (cursor_entry(c, out)) return true;
  }
  const char *p = wick_json_skip_gap(c->cur, c->end);
  if (p >= c->end) {
    c->cur = c->end;
    return false;
  }
  const char *q = wick_json_skip_value(p, c->end);
  c->cur = q;
  set_node(out, wick_json_type_of((uint8_t)*p), p, (uint64_t)(q - p), WICK_JSON_NO_SLOT);
  return true;
}

bool wick_json_cursor_next_member(wick_json_cursor *c, wick_json_value *key, wick_json_node *val) {
  wick_json_value key_scratch;
  wick_json_node val_scratch, k;
  if (!key) key = &key_scratch;
  if (!val) val = &val_scratch;
  *key = wick_json_value{WICK_JSON_NONE, nullptr, 0};
  set_node(val, WICK_JSON_NONE, nullptr, 0, WICK_JSON_NO_SLOT);
  if (!c || !c->cur) return false;
  if (c->index) {
    if (c->slot >= c->stop) {
      c->cur = c->end;
      return false;
    }
    const char *was = c->cur;
    uint64_t slot = c->slot;
    if (cursor_entry(c, &k) && k.value.type == WICK_JSON_STRING && c->index && c->slot < c->stop &&
        cursor_entry(c, val)) {
      key->type = WICK_JSON_STRING;
      key->start = k.value.start;
      key->len = k.value.len;
      return true;
    }
    set_node(val, WICK_JSON_NONE, nullptr, 0, WICK_JSON_NO_SLOT);
    c->index = nullptr;  // read this member again from its start
    c->cur = was;
    c->slot = slot;
  }
  wick_json_iter it{c->cur, c->end};
  bool got = wick_json_next_member(&it, key, &val->value);
  c->cur = it.cur;
  return got;
}
