/*
 * Keeps a running four-lane hash and two flags for each registered renderer, so that two frames
 * can be compared by one 64-bit digest. A renderer must be registered first; each record then
 * finds its slot, folds a header and data into the lanes and marks the frame drawn. Taking the
 * digest closes the frame and reseeds the slot for the next one. The slots are plain globals
 * without locking, so all calls must come from one thread.
 */
#include "kit/draw/wick_fingerprint.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "kit/draw/wick_draw.h"

namespace {

constexpr uint64_t K1 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t K2 = 0xc2b2ae3d27d4eb4full;
constexpr uint64_t SEEDS[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull,
                               0xa4093822299f31d0ull, 0x082efa98ec4e6c89ull};
constexpr int SLOT_COUNT = 8;

struct fp_state {
  uint64_t lane[4];
  // Modulo 4 this picks the lane for the next word, and the digest mixes it in too.
  uint64_t count;  // folded words
};

struct fp_slot {
  SDL_Renderer *renderer;
  fp_state st;
  bool drawn;
  bool unhashable;
};

fp_slot g_slots[SLOT_COUNT];
// Slot of the last successful search, tried first because consecutive records tend to come from
// the same renderer.
int g_last_slot = 0;
int g_registered = 0;

// r must stay within 1..63, since a shift by 64 is undefined.
inline uint64_t rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

inline void mix(uint64_t &lane, uint64_t w) { lane = rotl(lane ^ (w * K2), 31) * K1; }

inline uint64_t load_le(const unsigned char *b) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | b[i];
  return v;
}

void seed(fp_state &s) {
  for (int i = 0; i < 4; i++) s.lane[i] = SEEDS[i];
  s.count = 0;
}

// The length goes in first, so the same bytes split into different blocks give a different word
// sequence. On a fresh state, 40 bytes put the length in lane 0, three words in lanes 1 to 3, and
// the last two words in lanes 0 and 1, leaving count at 6.
void fold(fp_state &s, const void *bytes, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(bytes);
  mix(s.lane[s.count % 4], static_cast<uint64_t>(n));
  s.count++;
  if (!b) return;
  while (n >= 8 && s.count % 4 != 0) {
    mix(s.lane[s.count % 4], load_le(b));
    s.count++;
    b += 8;
    n -= 8;
  }
  // With 32 or more bytes left, the loop above can only have stopped on a multiple of 4, so word i
  // belongs to lane i here.
  while (n >= 32) {
    for (int i = 0; i < 4; i++) mix(s.lane[i], load_le(b + 8 * i));
    s.count += 4;
    b += 32;
    n -= 32;
  }
  while (n >= 8) {
    mix(s.lane[s.count % 4], load_le(b));
    s.count++;
    b += 8;
    n -= 8;
  }
  // The zero padding is unambiguous because the length was already folded.
  if (n > 0) {
    unsigned char tail[8] = {0};
    std::memcpy(tail, b, n);
    mix(s.lane[s.count % 4], load_le(tail));
    s.count++;
  }
}

uint64_t digest(const fp_state &s) {
  uint64_t t = (s.lane[2] * K2) ^ s.lane[0] ^ rotl(s.lane[1], 17);
  t = (s.lane[3] * K2) ^ (rotl(t, 31) * K1);
  t = (s.count * K2) ^ (rotl(t, 31) * K1);
  t = rotl(t, 31) * K1;
  // Zero is kept out of the digests, as taking from an unregistered renderer reports 0.
  return t ? t : 1;
}

fp_slot *find(SDL_Renderer *r) {
  if (!r || g_registered == 0) return nullptr;
  if (g_slots[g_last_slot].renderer == r) return &g_slots[g_last_slot];
  for (int i = 0; i < SLOT_COUNT; i++) {
    if (g_slots[i].renderer == r) {
      g_last_slot = i;
      return &g_slots[i];
    }
  }
  return nullptr;
}

// Only the address is hashed, so new pixels in the same texture don't show; that is what the
// unhashable mark covers.
inline uint64_t identity(const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

void put_u64(unsigned char *b, uint64_t v) {
  for (int i = 0; i < 8; i++) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put_i32(unsigned char *b, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) b[i] = static_cast<unsigned char>(u >> (8 * i));
}

}  // namespace

void wick_fingerprint_track(SDL_Renderer *renderer, bool on) {
  if (!renderer) return;
  fp_slot *s = find(renderer);
  if (on) {
    if (s) return;
    for (int i = 0; i < SLOT_COUNT; i++) {
      if (!g_slots[i].renderer) {
        g_slots[i].renderer = renderer;
        seed(g_slots[i].st);
        g_slots[i].drawn = false;
        g_slots[i].unhashable = false;
        g_registered++;
        return;
      }
    }
    return;  // all slots taken: this renderer's frames are never comparable
  }
  if (!s) return;
  *s = fp_slot{};
  g_registered--;
}

bool wick_fingerprint_tracked(SDL_Renderer *renderer) { return find(renderer) != nullptr; }

bool wick_fingerprint_any(void) { return g_registered > 0; }

void wick_fingerprint_record(SDL_Renderer *renderer, uint64_t tag, const void *texture, int mode,
                             const void *data_a, size_t size_a, const void *data_b,
                             size_t size_b) {
  if (g_registered == 0) return;
  fp_slot *s = find(renderer);
  if (!s) return;
  unsigned char h[48];
  put_u64(h, tag);
  put_u64(h + 8, identity(texture));
  put_u64(h + 16, identity(SDL_GetRenderTarget(renderer)));
  // Stays all zero when clipping is off, so only the flag and not a leftover rect reaches the
  // hash.
  SDL_Rect clip = {0, 0, 0, 0};
  bool clip_on = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
  if (clip_on) SDL_RenderGetClipRect(renderer, &clip);
  put_i32(h + 24, clip.x);
  put_i32(h + 28, clip.y);
  put_i32(h + 32, clip.w);
  put_i32(h + 36, clip.h);
  put_i32(h + 40, clip_on ? 1 : 0);
  put_i32(h + 44, mode);
  fold(s->st, h, sizeof h);
  if (data_a && size_a) fold(s->st, data_a, size_a);
  if (data_b && size_b) fold(s->st, data_b, size_b);
  s->drawn = true;
}

void wick_draw_fold(wick_painter *p, const void *bytes, long long count) {
  if (g_registered == 0 || !p) return;
  SDL_Renderer *r = wick_draw_renderer(p);
  if (!bytes || count <= 0) {
    // This sets only the unhashable flag; the lanes and the drawn flag stay as they were.
    wick_draw_mark_unhashable(r);
    return;
  }
  wick_fingerprint_record(r, WICK_FP_TAG_APP, nullptr, static_cast<int>(count), bytes,
                          static_cast<size_t>(count), nullptr, 0);
}

void wick_draw_fold_renderer(SDL_Renderer *renderer, const void *bytes, long long count) {
  if (g_registered == 0) return;
  fp_slot *s = find(renderer);
  if (!s) return;
  s->drawn = true;
  if (bytes && count > 0) fold(s->st, bytes, static_cast<size_t>(count));
}

void wick_draw_mark_unhashable(SDL_Renderer *renderer) {
  if (g_registered == 0) return;
  fp_slot *s = find(renderer);
  if (s) s->unhashable = true;
}

// Reading is destructive: a second call with no drawing between returns false and the digest of
// bare seeds.
bool wick_fingerprint_take(SDL_Renderer *renderer, uint64_t *out_digest, bool *out_unhashable) {
  fp_slot *s = find(renderer);
  if (!s) {
    if (out_digest) *out_digest = 0;
    if (out_unhashable) *out_unhashable = false;
    return false;
  }
  if (out_digest) *out_digest = digest(s->st);
  if (out_unhashable) *out_unhashable = s->unhashable;
  bool drawn = s->drawn;
  seed(s->st);
  s->drawn = false;
  s->unhashable = false;
  return drawn;
}

uint64_t wick_hash_bytes(const void *bytes, size_t count) {
  fp_state s;
  seed(s);
  if (!bytes || count == 0) return digest(s);
  fold(s, bytes, count);
  return digest(s);
}
