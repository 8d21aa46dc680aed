// Internal to the document viewer's files (loading, layout, input, drawing). Not for callers.
#pragma once

#include <cstdint>
#include <string>

#include "kit/ui/wick_doc.h"

// Decodes bytes (UTF-16 by mark, strict UTF-8 after an optional mark, else Windows-1252) into UTF-8 with CR
// dropped and TAB as four spaces. `cut` says the bytes were cut at the size cap: a partial last character of
// the detected encoding is dropped. False when memory runs out.
bool wick_doc_decode(const char *bytes, size_t length, bool cut, std::string *out);
// The number of leading bytes of a UTF-8 text cut at `length` that hold whole characters.
size_t wick_doc_utf8_whole(const char *bytes, size_t length);

// Plain-view fonts and geometry.
enum { WICK_DOC_LINE_PX = 16, WICK_DOC_LINE_BYTES = 2047 };
inline int wick_doc_plain_face(const wick_doc_viewer *v) { return v->numbered ? WICK_DOC_FACE_MONO : WICK_DOC_FACE_BODY; }
inline float wick_doc_plain_size(const wick_doc_viewer *v) { return v->numbered ? 11.0f : 12.5f; }

// Width of bytes [0, n) of `text` in a face (the seam, the text system, the pixel font, or 6 px per byte).
float wick_doc_measure(wick_doc_viewer *v, int face, const char *text, int32_t n, float size, int weight);
// Nearest character boundary to x within text[0, n) (n cut at 2047 bytes).
int32_t wick_doc_nearest_boundary(wick_doc_viewer *v, int face, const char *text, int32_t n, float size, int weight,
                                  float x);

// Line i of the plain text: start and length without the LF.
void wick_doc_line(const wick_doc_viewer *v, int32_t i, int32_t *start, int32_t *len);

bool wick_doc_markdown_view(const wick_doc_viewer *v);  // rendered Markdown with a valid layout
float wick_doc_scroll_limit(const wick_doc_viewer *v);
void wick_doc_clamp_scroll(wick_doc_viewer *v);
void wick_doc_clamp_selection(wick_doc_viewer *v);
void wick_doc_clear_selection(wick_doc_viewer *v);  // both ends at the view's start
bool wick_doc_selection_empty(const wick_doc_viewer *v);
// Ordered selection ends.
void wick_doc_selection_range(const wick_doc_viewer *v, int32_t *run0, int32_t *off0, int32_t *run1, int32_t *off1);
bool wick_doc_selection_text(const wick_doc_viewer *v, std::string *out);

int32_t wick_doc_link_at(const wick_doc_viewer *v, float x, float y);
int32_t wick_doc_copy_at(const wick_doc_viewer *v, float x, float y);
// The COPY button of a box, at the layout origin (false when the box has none).
bool wick_doc_copy_button(const wick_doc_viewer *v, int32_t box, wick_rect *out);
bool wick_doc_box_text(const wick_doc_viewer *v, int32_t box, std::string *out);
void wick_doc_follow_link(wick_doc_viewer *v, int32_t run);

// The reload's scroll restore once a layout for the new text exists, then the clamp to 0..max.
void wick_doc_apply_max_scroll(wick_doc_viewer *v, float max_scroll);
