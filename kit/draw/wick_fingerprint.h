// wick_fingerprint: the 64-bit fingerprint of each frame drawn on a registered renderer.
//
// Every submission that reaches a registered renderer is folded into a four-lane hash, so a
// window can tell an unchanged frame from a changed one without reading pixels back. Up to 8
// renderers are registered at once; with none registered every fold costs one comparison.
// UI thread only. Depends on: SDL2 (pointers only; the tagged record reads the renderer's state).
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Renderer;
struct wick_painter;

// ---- Registration ----
// Registers (a free slot, lanes seeded) or unregisters. Registering twice, or a ninth renderer,
// does nothing.
void wick_fingerprint_track(SDL_Renderer *renderer, bool on);
bool wick_fingerprint_tracked(SDL_Renderer *renderer);
bool wick_fingerprint_any(void);  // some renderer is registered: callers may skip building records

// ---- Folding ----
// Application drawing that bypasses the painters: folded as a tagged record (tag 72) into the
// frame of the painter's renderer. No bytes or count <= 0 marks the frame unhashable instead.
// NOTE: call wick_draw_flush before drawing on SDL directly, so the painter's pending shapes
// stay underneath.
void wick_draw_fold(wick_painter *p, const void *bytes, long long count);
// Kit modules drawing straight on SDL: marks the frame drawn and folds the raw bytes (no header).
void wick_draw_fold_renderer(SDL_Renderer *renderer, const void *bytes, long long count);
// A texture was created or updated outside the fold: the frame cannot be compared.
void wick_draw_mark_unhashable(SDL_Renderer *renderer);

// Record tags of the kit's submissions.
enum : uint64_t {
  WICK_FP_TAG_GEOMETRY = 71,
  WICK_FP_TAG_APP = 72,
  WICK_FP_TAG_TEXT = 88,
  WICK_FP_TAG_COMPOSITE = 66,
  WICK_FP_TAG_DISSOLVE = 68,
  WICK_FP_TAG_LAYER_PUSH = 84,
};

// A tagged record: a 48-byte header (tag, texture identity, current render target identity, the
// renderer's clip rect and clip-enabled flag, mode) and then up to two data blocks. Marks the
// frame drawn. Called by the painter, layers and text just before each submission to SDL.
void wick_fingerprint_record(SDL_Renderer *renderer, uint64_t tag, const void *texture, int mode,
                             const void *data_a, size_t size_a, const void *data_b,
                             size_t size_b);

// ---- Taking the digest ----
// Finishes the frame: writes the digest and whether the frame was unhashable, resets the slot and
// returns whether anything was drawn. An unregistered renderer gives 0, false, false.
bool wick_fingerprint_take(SDL_Renderer *renderer, uint64_t *digest, bool *unhashable);

// One-shot hash of a byte block (no bytes or count 0: the digest of untouched seeds).
uint64_t wick_hash_bytes(const void *bytes, size_t count);
