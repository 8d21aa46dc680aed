// The plain walk and the indexed walk of one text, side by side: both must accept or refuse it alike,
// with the same error text, and give the same values (type, start and length) in the same order.
#pragma once
#include "kit/ui/wick_json.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string json_describe(const wick_json_value &v) {
  char head[48];
  std::snprintf(head, sizeof head, "type %d at %p len %llu", (int)v.type, (const void *)v.start,
                (unsigned long long)v.len);
  return head;
}

inline bool json_same(const wick_json_value &a, const wick_json_value &b) {
  return a.type == b.type && a.start == b.start && a.len == b.len;
}

// "" when both walks below v agree, else the first difference.
inline std::string json_walks_differ_below(const wick_json_index *ix, const wick_json_value &v,
                                           const wick_json_node &n) {
  if (!json_same(v, n.value)) return "value " + json_describe(v) + " vs " + json_describe(n.value);
  if (v.type != WICK_JSON_ARRAY && v.type != WICK_JSON_OBJECT) return "";
  wick_json_iter it;
  wick_json_cursor c;
  wick_json_iter_init(&it, &v);
  wick_json_cursor_init(&c, ix, &n);
  for (;;) {
    wick_json_value pk, pv, ck;
    wick_json_node cv;
    bool plain, indexed;
    if (v.type == WICK_JSON_OBJECT) {
      plain = wick_json_next_member(&it, &pk, &pv);
      indexed = wick_json_cursor_next_member(&c, &ck, &cv);
      if (plain == indexed && !json_same(pk, ck)) return "key " + json_describe(pk) + " vs " + json_describe(ck);
    } else {
      plain = wick_json_next_element(&it, &pv);
      indexed = wick_json_cursor_next_element(&c, &cv);
    }
    if (plain != indexed) return plain ? "the indexed walk ended early" : "the indexed walk went on";
    if (!plain) {
      // Nodes of a usable index must be walked through it to the end.
      if (wick_json_index_usable(ix) && !c.index) return "the cursor stopped using its own index";
      return json_same(pv, cv.value) ? "" : "end " + json_describe(pv) + " vs " + json_describe(cv.value);
    }
    std::string d = json_walks_differ_below(ix, pv, cv);
    if (!d.empty()) return d;
  }
}

// cap: index entries to give the indexed parse (~0 for as many as the text needs).
inline std::string json_walks_differ(const char *text, uint64_t len, uint64_t cap = ~0ull) {
  char perr[128], ierr[128];
  wick_json_value proot;
  bool pok = wick_json_parse(text, len, &proot, perr, sizeof perr);
  wick_json_index ix;
  wick_json_index_init(&ix, nullptr, 0);
  std::vector<wick_json_span> spans;
  if (cap == ~0ull) {
    wick_json_parse_indexed(text, len, &ix, nullptr, nullptr, 0);
    cap = ix.count;
  }
  spans.resize(cap + 1);  // one more than given, to catch a write past cap
  spans[cap] = wick_json_span{7, 7, 7};
  wick_json_index_init(&ix, spans.data(), cap);
  wick_json_node iroot;
  bool iok = wick_json_parse_indexed(text, len, &ix, &iroot, ierr, sizeof ierr);
  if (pok != iok) return pok ? "only the plain parse accepts" : "only the indexed parse accepts";
  if (std::string(perr) != ierr) return std::string("errors differ: ") + perr + " vs " + ierr;
  if (spans[cap].start != 7 || spans[cap].end != 7 || spans[cap].next != 7) return "an entry past cap was written";
  if (!pok) return json_same(proot, iroot.value) ? "" : "refused roots differ";
  if (ix.count > wick_json_index_capacity(len)) return "the index needed more than its stated bound";
  if (wick_json_index_usable(&ix) != (ix.count <= cap)) return "usable does not follow the count";
  return json_walks_differ_below(&ix, proot, iroot);
}
