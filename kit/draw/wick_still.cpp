// The still decision, change sensing and read-back verification of kit windows.
//
// States of a window with still frames enabled:
//   awake  -- presents every frame; after 1.25 s with an unchanged, fully hashable fingerprint
//             and no activity it reads its pixels back and goes still (that frame is presented).
//   still  -- flushes instead of presenting; the application draws every 0.25 s; any change or
//             activity wakes it. Scheduled read-backs compare the pixels with the hash taken on
//             entry: a difference means drawing bypasses the fingerprint -> blind, awake for good.
#include "kit/draw/wick_still.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

#include "kit/draw/wick_fingerprint.h"
#include "kit/draw/wick_key.h"
#include "kit/draw/wick_window.h"
#include "kit/draw/wick_window_internal.h"
#include "platform/plat_debug.h"

static constexpr uint64_t K1 = 0x9e3779b97f4a7c15ull;
static constexpr uint64_t K2 = 0xc2b2ae3d27d4eb4full;
static constexpr uint64_t LANE0_SEED = 0x243f6a8885a308d3ull;
static constexpr int64_t BAND_BYTES = 4194304;  // read-back band: at most 4 MiB

static std::atomic<int> g_global_invalidate{0};
static bool g_seed_on;
static uint32_t g_seed;

static uint64_t rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

void wick_still_seed_override(bool on, uint32_t seed) {
  g_seed_on = on;
  g_seed = seed;
}

void wick_win_invalidate(wick_window *w) {
  if (w) {
    std::atomic_ref<int>(w->invalidate_count).fetch_add(1, std::memory_order_relaxed);
  } else {
    g_global_invalidate.fetch_add(1, std::memory_order_relaxed);
  }
}

// ---- sensing --------------------------------------------------------------------------------

// Whether the pointer is over the window: SDL follows the enter and leave events, which the
// desktop sends for the top-level window actually under the pointer (a window above ours takes
// them), and asking costs no round trip to the display every frame.
static bool pointer_over(const wick_window *w) { return SDL_GetMouseFocus() == w->sdl_window; }

static void take_seen(wick_window *w, wick_still *s, bool fresh) {
  s->seen_invalidate = std::atomic_ref<int>(w->invalidate_count).load(std::memory_order_relaxed);
  s->seen_global_invalidate = g_global_invalidate.load(std::memory_order_relaxed);
  SDL_GetGlobalMouseState(&s->seen_pointer_x, &s->seen_pointer_y);
  s->seen_pointer_over = pointer_over(w);
  s->seen_pixel_w = fresh ? -1 : w->pixel_w;
  s->seen_pixel_h = fresh ? -1 : w->pixel_h;
  s->seen_occlusion = w->occlusion;
  s->seen_shown = w->shown;
}

// True when anything happened since the last call; the seen values are brought up to date.
static bool sense(wick_window *w, wick_still *s) {
  bool changed = s->input_seen;
  s->input_seen = false;
  if (std::atomic_ref<int>(w->invalidate_count).load(std::memory_order_relaxed) != s->seen_invalidate ||
      g_global_invalidate.load(std::memory_order_relaxed) != s->seen_global_invalidate)
    changed = true;
  bool over = pointer_over(w);
  if (over != s->seen_pointer_over) changed = true;
  // Where the pointer is matters only while it is over the window (or just left it).
  if (over || s->seen_pointer_over) {
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    if (gx != s->seen_pointer_x || gy != s->seen_pointer_y) changed = true;
    s->seen_pointer_x = gx;
    s->seen_pointer_y = gy;
  }
  if (w->pixel_w != s->seen_pixel_w || w->pixel_h != s->seen_pixel_h) changed = true;
  if (w->occlusion != s->seen_occlusion || w->shown != s->seen_shown) changed = true;
  s->seen_invalidate = std::atomic_ref<int>(w->invalidate_count).load(std::memory_order_relaxed);
  s->seen_global_invalidate = g_global_invalidate.load(std::memory_order_relaxed);
  s->seen_pointer_over = over;
  s->seen_pixel_w = w->pixel_w;
  s->seen_pixel_h = w->pixel_h;
  s->seen_occlusion = w->occlusion;
  s->seen_shown = w->shown;
  return changed;
}

void wick_still_note_event(wick_window *w, const SDL_Event *e) {
  wick_still *s = w->still;
  if (!s || !e) return;
  Uint32 id = 0;
  bool windowed = true;
  switch (e->type) {
    case SDL_SYSWMEVENT: return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = e->key.windowID; break;
    case SDL_TEXTEDITING: id = e->edit.windowID; break;
    case SDL_TEXTINPUT: id = e->text.windowID; break;
    case SDL_WINDOWEVENT: id = e->window.windowID; break;
    case SDL_MOUSEMOTION: id = e->motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = e->button.windowID; break;
    case SDL_MOUSEWHEEL: id = e->wheel.windowID; break;
    default: windowed = false; break;
  }
  // Another window's input does not wake this one; input of no window does.
  if (windowed && id != 0 && w->sdl_window && id != SDL_GetWindowID(w->sdl_window)) return;
  s->input_seen = true;
}

// ---- the state ------------------------------------------------------------------------------

static wick_still *obtain(wick_window *w) {
  wick_still *s = w->still;
  if (!w->still_enabled) {
    if (s && s->registered) {
      wick_fingerprint_track(w->renderer, false);
      s->registered = false;
    }
    w->still_active = false;
    return nullptr;
  }
  if (!s) {
    s = (wick_still *)std::calloc(1, sizeof(wick_still));
    if (!s) return nullptr;
    s->jitter = g_seed_on ? g_seed : (uint32_t)(uintptr_t)w ^ 0x9e3779b9u;
    w->still = s;
  }
  if (!s->registered) {
    wick_fingerprint_track(w->renderer, true);
    s->registered = true;
    s->input_seen = false;
    s->digest_valid = false;
    s->skipped = false;
    s->last_activity = wick_seconds();
    take_seen(w, s, true);
    w->still_active = false;
  }
  return s;
}

void wick_still_free(wick_window *w) {
  wick_still *s = w->still;
  if (s) {
    if (s->registered && w->renderer) wick_fingerprint_track(w->renderer, false);
    std::free(s->readback);
    std::free(s);
  }
  w->still = nullptr;
  w->still_active = false;
}

static void wake(wick_window *w, wick_still *s, double now) {
  w->still_active = false;
  s->last_activity = now;
}

static bool busy(const wick_window *w) {
  return !w->shown || !w->sole_window || w->in_redraw || wick_key_captured();
}

// ---- read-back ------------------------------------------------------------------------------

bool wick_still_read_back(wick_window *w, uint64_t *out) {
  wick_still *s = w->still;
  if (!s || !w->renderer || SDL_GetRenderTarget(w->renderer)) return false;
  int pw = 0, ph = 0;
  if (SDL_GetRendererOutputSize(w->renderer, &pw, &ph) != 0 || pw <= 0 || ph <= 0) return false;
  int64_t pitch = (int64_t)pw * 4;
  int64_t band = SDL_max((int64_t)1, BAND_BYTES / pitch);
  if (band > ph) band = ph;
  int64_t need = band * pitch;
  if (s->readback_cap < need) {
    uint8_t *grown = (uint8_t *)std::realloc(s->readback, (size_t)need);
    if (!grown) return false;
    s->readback = grown;
    s->readback_cap = need;
  }
  uint64_t h = LANE0_SEED;
  for (int64_t y = 0; y < ph; y += band) {
    int rows = (int)SDL_min(band, (int64_t)ph - y);
    SDL_Rect r = {0, (int)y, pw, rows};
    if (SDL_RenderReadPixels(w->renderer, &r, SDL_PIXELFORMAT_ARGB8888, s->readback, (int)pitch) != 0) return false;
    h = rotl(h ^ (wick_hash_bytes(s->readback, (size_t)(rows * pitch)) * K2), 31) * K1;
  }
  *out = h ? h : 1;
  return true;
}

// ---- frame due and the decision -------------------------------------------------------------

bool wick_win_frame_due(wick_window *w) {
  if (!w || !w->renderer) return true;
  wick_still *s = obtain(w);
  if (!s) return true;
  double now = wick_seconds();
  s->frame_asked = true;
  s->skipped = false;
  if (sense(w, s) || busy(w)) wake(w, s, now);
  if (!w->still_active) return true;
  if (now - s->last_still_draw >= WICK_STILL_PERIOD) return true;
  s->skipped = true;
  return false;
}

int wick_still_decide(wick_window *w) {
  wick_still *s = obtain(w);
  if (!s) return 1;
  double now = wick_seconds();
  bool asked = s->frame_asked;
  s->frame_asked = false;
  if (!asked && sense(w, s)) wake(w, s, now);
  bool is_busy = busy(w);
  if (is_busy) wake(w, s, now);
  if (asked && s->skipped) {
    s->skipped = false;
    return -1;
  }

  uint64_t digest = 0;
  bool unhashable = false;
  bool drawn = wick_fingerprint_take(w->renderer, &digest, &unhashable);
  bool changed = !(!unhashable && drawn && s->digest_valid && digest == s->last_digest);
  s->last_digest = digest;
  s->digest_valid = drawn && !w->in_redraw;

  if (w->still_active) {
    if (!changed && s->verify_pending && now >= s->verify_at) {
      uint64_t h = 0;
      if (wick_still_read_back(w, &h) && h != s->verify_hash) {
        s->blind = true;
        wick_debug_warn(
            "THE STILL FRAME is blind in this window (pixels moved under one fingerprint): something is drawn "
            "past the kit and never told -- wick_draw_fold");
        changed = true;
      }
      s->verify_at = now + s->verify_interval;
      if (s->verify_interval < 16 * WICK_STILL_PERIOD) s->verify_interval *= 2;
    }
    if (changed) {
      wake(w, s, now);
      return 1;
    }
    s->last_still_draw = now;
    return 0;
  }

  if (changed || is_busy || s->blind) {
    s->last_activity = now;
    return 1;
  }
  if (now - s->last_activity < WICK_STILL_QUIET) return 1;
  uint64_t h = 0;
  if (!wick_still_read_back(w, &h)) {
    s->last_activity = now;
    return 1;
  }
  s->verify_hash = h;
  s->last_still_draw = now;
  s->verify_pending = true;
  s->jitter = s->jitter * 1664525u + 1013904223u;
  uint32_t k = (s->jitter >> 16) & 3;
  s->verify_at = now + (0.5 + k * 0.25 / 3) * WICK_STILL_PERIOD;
  s->verify_interval = 4 * WICK_STILL_PERIOD;
  w->still_active = true;
  return 1;
}
