// A compact text form of a parsed Markdown document, for table-driven tests.
//
// Blocks are separated by spaces: P paragraph, H<n> heading, B<level> bullet, O<number> ordered item,
// T[x] / T[ ] task, Q<depth> quote, C<info> code, R rule, TH<columns> / TB<columns> table rows.
// Spans inside braces separated by "|": "~" soft break, "^" hard break, else flags then ":" then the text;
// flags s strong, e em, c code, l link (target in parentheses after the text), k strike; <n> a table column.
#pragma once

#include <string>
#include <vector>

#include "kit/ui/wick_markdown.h"

inline std::string md_dump(const wick_md_doc &d, const std::string &text) {
  std::string out;
  for (int b = 0; b < d.block_count; b++) {
    const wick_md_block &k = d.blocks[b];
    if (b) out += ' ';
    switch (k.kind) {
      case WICK_MD_PARAGRAPH: out += "P"; break;
      case WICK_MD_HEADING: out += "H" + std::to_string(k.level); break;
      case WICK_MD_BULLET: out += "B" + std::to_string(k.level); break;
      case WICK_MD_ORDERED: out += "O" + std::to_string(k.number); break;
      case WICK_MD_TASK: out += k.ticked ? "T[x]" : "T[ ]"; break;
      case WICK_MD_QUOTE: out += "Q" + std::to_string(k.level); break;
      case WICK_MD_CODE: out += std::string("C") + k.info; break;
      case WICK_MD_RULE: out += "R"; break;
      case WICK_MD_TABLE_ROW: out += (k.header ? "TH" : "TB") + std::to_string(k.columns); break;
    }
    if (k.kind == WICK_MD_RULE) continue;
    out += '{';
    for (int s = k.first_span; s < k.first_span + k.span_count; s++) {
      const wick_md_span &sp = d.spans[s];
      if (s > k.first_span) out += '|';
      if (sp.flags & WICK_MD_SOFT_BREAK) { out += '~'; continue; }
      if (sp.flags & WICK_MD_HARD_BREAK) { out += '^'; continue; }
      std::string f;
      if (sp.flags & WICK_MD_STRONG) f += 's';
      if (sp.flags & WICK_MD_EM) f += 'e';
      if (sp.flags & WICK_MD_CODE_SPAN) f += 'c';
      if (sp.flags & WICK_MD_LINK) f += 'l';
      if (sp.flags & WICK_MD_STRIKE) f += 'k';
      if (k.kind == WICK_MD_TABLE_ROW) f += "<" + std::to_string(sp.column) + ">";
      if (!f.empty()) out += f + ":";
      out += text.substr(static_cast<size_t>(sp.start), static_cast<size_t>(sp.length));
      if (sp.flags & WICK_MD_LINK)
        out += "(" + text.substr(static_cast<size_t>(sp.link_start), static_cast<size_t>(sp.link_len)) + ")";
    }
    out += '}';
  }
  return out;
}

// Checks the invariants every parse must hold; returns "" or what broke.
inline std::string md_check(const wick_md_doc &d, int32_t len) {
  int32_t next = 0;
  for (int b = 0; b < d.block_count; b++) {
    const wick_md_block &k = d.blocks[b];
    if (k.first_span != next) return "spans not contiguous at block " + std::to_string(b);
    if (k.span_count < 0) return "negative span count";
    if (k.kind == WICK_MD_CODE && k.span_count > 1) return "code block with several spans";
    if (k.kind == WICK_MD_RULE && k.span_count) return "rule with spans";
    if (k.info[WICK_MD_INFO_BYTES - 1] != 0) return "info not terminated";
    if (k.box_start < 0 || k.box_len < 0 || k.box_start + k.box_len > len) return "box range outside the text";
    next += k.span_count;
  }
  if (next != d.span_count) return "spans outside blocks";
  for (int s = 0; s < d.span_count; s++) {
    const wick_md_span &sp = d.spans[s];
    bool brk = sp.flags & (WICK_MD_SOFT_BREAK | WICK_MD_HARD_BREAK);
    if (sp.length < 0 || (!brk && sp.length == 0) || (brk && sp.length != 0)) return "bad span length";
    if (sp.start < 0 || sp.start + sp.length > len) return "span outside the text";
    if (sp.link_len < 0 || sp.link_start < 0 || sp.link_start + sp.link_len > len) return "link outside the text";
  }
  return "";
}
