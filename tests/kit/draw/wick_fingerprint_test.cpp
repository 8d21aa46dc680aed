// Fingerprint: hash vectors, registration, tagged records and unhashable frames.
#include "kit/draw/wick_fingerprint.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "kit/draw/wick_draw.h"

// With length 0 the hash is the same for a null pointer and for "abc", so an empty input depends
// on the length alone and a null pointer is accepted there.
TEST(WickFingerprint, HashVectors) {
  EXPECT_EQ(wick_hash_bytes("abc", 3), 0x5851e3b530b0a591ull);
  EXPECT_EQ(wick_hash_bytes(nullptr, 0), 0xf35e3c0d8e967eaeull);
  EXPECT_EQ(wick_hash_bytes("abc", 0), 0xf35e3c0d8e967eaeull);
}

#include "soft_canvas.h"

namespace {

// Registers its renderer for as long as the canvas lives. The constructor body runs after
// soft_canvas is built and the destructor body before it is torn down, so the renderer exists at
// both calls. Giving the slot back matters because only eight renderers can be registered at once.
struct tracked_canvas : soft_canvas {
  tracked_canvas() { wick_fingerprint_track(renderer, true); }
  ~tracked_canvas() { wick_fingerprint_track(renderer, false); }
  // One frame drawn by the callback; returns the digest.
  template <class F>
  uint64_t frame(F draw, bool *unhashable = nullptr, bool *drawn = nullptr) {
    wick_draw_begin(painter, 0, 0, 1);
    draw(painter);
    wick_draw_end(painter);
    uint64_t d = 0;
    bool u = false;
    // Taken after wick_draw_end, and the take also starts the next frame's account: a repeated
    // drawing gives an equal digest instead of one chained to the frame before.
    bool dr = wick_fingerprint_take(renderer, &d, &u);
    if (unhashable) *unhashable = u;
    if (drawn) *drawn = dr;
    return d;
  }
};

}  // namespace

TEST(WickFingerprint, UnregisteredRendererGivesNothing) {
  soft_canvas c;
  // The outputs start at values the take must overwrite, which shows that they are cleared even
  // when it returns false.
  uint64_t d = 5;
  bool u = true;
  EXPECT_FALSE(wick_fingerprint_take(c.renderer, &d, &u));
  EXPECT_EQ(d, 0u);
  EXPECT_FALSE(u);
  EXPECT_FALSE(wick_fingerprint_tracked(c.renderer));
}

TEST(WickFingerprint, SameDrawingSameDigestAndChangesShow) {
  tracked_canvas c;
  auto at = [](float x, bool additive) {
    // Captures by copy because the returned closure outlives the parameters of at.
    return [=](wick_painter *p) {
      wick_draw_set_additive(p, additive);
      wick_draw_rect(p, x, 2, 5, 5, &WHITE);
    };
  };
  bool u, drawn;
  uint64_t a = c.frame(at(2, false), &u, &drawn);
  EXPECT_TRUE(drawn);
  EXPECT_FALSE(u);
  EXPECT_EQ(c.frame(at(2, false)), a);
  EXPECT_NE(c.frame(at(3, false)), a);
  EXPECT_NE(c.frame(at(2, true)), a);
  // The clip is part of every record's header.
  uint64_t clipped = c.frame([](wick_painter *p) {
    // The 5 x 5 rectangle at (2, 2) lies wholly inside this clip, so the pixels match those of the
    // first frame and only the recorded clip can change the digest.
    const wick_rect clip = {0, 0, 40, 40};
    wick_draw_set_clip(p, &clip);
    wick_draw_rect(p, 2, 2, 5, 5, &WHITE);
  });
  EXPECT_NE(clipped, a);
  // Nothing drawn: not comparable.
  c.frame([](wick_painter *) {}, &u, &drawn);
  EXPECT_FALSE(drawn);
}

TEST(WickFingerprint, ApplicationFoldsAndUnhashableFrames) {
  tracked_canvas c;
  bool u, drawn;
  // Folded bytes count as drawing by themselves: no shape is drawn here, yet the frame is drawn
  // and hashable.
  uint64_t x1 = c.frame([](wick_painter *p) { wick_draw_fold(p, "x", 1); }, &u, &drawn);
  EXPECT_TRUE(drawn);
  EXPECT_FALSE(u);
  EXPECT_NE(c.frame([](wick_painter *p) { wick_draw_fold(p, "y", 1); }), x1);
  c.frame([](wick_painter *p) { wick_draw_fold(p, nullptr, 0); }, &u);
  EXPECT_TRUE(u);
  c.frame([](wick_painter *p) { wick_draw_fold(p, "x", -1); }, &u);
  EXPECT_TRUE(u);
  // A reset makes the white texture again: a texture created this frame.
  c.frame([](wick_painter *p) {
    wick_draw_reset(p);
    wick_draw_rect(p, 2, 2, 5, 5, &WHITE);
  }, &u);
  EXPECT_TRUE(u);
  // The mark lasts for one frame. The same rectangle without a reset is hashable again.
  c.frame([](wick_painter *p) { wick_draw_rect(p, 2, 2, 5, 5, &WHITE); }, &u);
  EXPECT_FALSE(u);
  // Raw folds of kit modules drawing on SDL mark the frame drawn.
  wick_draw_fold_renderer(c.renderer, nullptr, 0);
  uint64_t d;
  // Null with length 0 is accepted here, unlike in wick_draw_fold above, and no begin and end pair
  // is needed.
  EXPECT_TRUE(wick_fingerprint_take(c.renderer, &d, &u));
  EXPECT_FALSE(u);
}

TEST(WickFingerprint, EightSlotsAndRepeatedRegistration) {
  // Nine distinct addresses stand in for renderers, one more than there are slots. They are only
  // registered and looked up, not drawn with.
  static char fake[9];
  auto r = [](int i) { return reinterpret_cast<SDL_Renderer *>(&fake[i]); };
  for (int i = 0; i < 9; i++) wick_fingerprint_track(r(i), true);
  for (int i = 0; i < 8; i++) EXPECT_TRUE(wick_fingerprint_tracked(r(i))) << i;
  EXPECT_FALSE(wick_fingerprint_tracked(r(8)));
  wick_fingerprint_track(r(0), true);  // again: still one slot
  // One removal undoes two registrations, so registrations are not counted.
  wick_fingerprint_track(r(0), false);
  EXPECT_FALSE(wick_fingerprint_tracked(r(0)));
  wick_fingerprint_track(r(8), true);  // a freed slot is taken
  EXPECT_TRUE(wick_fingerprint_tracked(r(8)));
  // Also removes handles that are no longer registered, which does nothing. The final check covers
  // the whole table, so it needs each earlier canvas to have given its slot back.
  for (int i = 0; i < 9; i++) wick_fingerprint_track(r(i), false);
  EXPECT_FALSE(wick_fingerprint_any());
}

TEST(WickFingerprint, TextureQuadsAreFoldedWithTheirPlaceAndColour) {
  tracked_canvas c;
  SDL_Texture *t = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 2, 2);
  const wick_color red = {1, 0, 0, 1};
  // The later frames keep this texture and change at most one argument: none, then the colour,
  // then one coordinate from 0 to 1. A differing digest can thus be put down to that argument.
  uint64_t a = c.frame([&](wick_painter *p) { wick_draw_texture_quad(p, t, 3, 3, 0, 0, 2, 2, &WHITE); });
  EXPECT_EQ(c.frame([&](wick_painter *p) { wick_draw_texture_quad(p, t, 3, 3, 0, 0, 2, 2, &WHITE); }), a);
  EXPECT_NE(c.frame([&](wick_painter *p) { wick_draw_texture_quad(p, t, 3, 3, 0, 0, 2, 2, &red); }), a);
  EXPECT_NE(c.frame([&](wick_painter *p) { wick_draw_texture_quad(p, t, 3, 3, 1, 0, 2, 2, &WHITE); }), a);
  SDL_DestroyTexture(t);
}
