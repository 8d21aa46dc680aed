// Key capture: one owner, grab and release, dispatch, plain Enter.
#include "kit/draw/wick_key.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

// Records what the callback received. The answer field is what the callback returns, which
// dispatch passes on as whether the event was consumed.
struct sink {
  int calls = 0;
  bool answer = true;
  Uint32 last_type = 0;
};

bool take(const SDL_Event *e, void *user) {
  sink *s = static_cast<sink *>(user);
  s->calls++;
  s->last_type = e->type;
  return s->answer;
}

// Behaves like take but has its own address, which is what wick_key_is_owner_fn compares.
bool take_other(const SDL_Event *e, void *user) { return take(e, user); }

SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

class WickKey : public ::testing::Test {
 protected:
  // Grabbing the keys turns on SDL text input, which belongs to the video subsystem, so that has
  // to be up first.
  void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override {
    // Releases whoever still owns the keys, so a failed test leaves no capture to the next. With
    // no owner this passes null, which is ignored. It comes before the quit because a release also
    // stops text input.
    wick_key_release(wick_key_owner());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

}  // namespace

TEST_F(WickKey, SecondGrabTakesOverAndOnlyTheOwnerReleases) {
  // Only the addresses identify the owners; the values are never read, so they need no
  // initialiser.
  int a_owner, b_owner;
  sink a, b;
  wick_key_grab(&a_owner, take, &a);
  EXPECT_TRUE(SDL_IsTextInputActive());
  wick_key_grab(&b_owner, take_other, &b);
  EXPECT_EQ(wick_key_owner(), &b_owner);
  EXPECT_TRUE(wick_key_is_owner_fn(take_other));
  EXPECT_FALSE(wick_key_is_owner_fn(take));
  wick_key_release(&a_owner);  // not the owner: nothing changes
  EXPECT_TRUE(wick_key_captured());
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_Event esc = key(SDL_KEYDOWN, SDLK_ESCAPE);
  EXPECT_TRUE(wick_key_dispatch(&esc));
  EXPECT_EQ(a.calls, 0);
  EXPECT_EQ(b.calls, 1);
  wick_key_release(&b_owner);
  EXPECT_FALSE(wick_key_captured());
  EXPECT_EQ(wick_key_owner(), nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
  // Without an owner the event is refused and the old callback is not called again, so its count
  // stays at 1.
  EXPECT_FALSE(wick_key_dispatch(&esc));
  EXPECT_EQ(b.calls, 1);
}

TEST_F(WickKey, NullArgumentsAreIgnored) {
  sink s;
  int owner;
  wick_key_grab(nullptr, take, &s);
  wick_key_grab(&owner, nullptr, &s);
  EXPECT_FALSE(wick_key_captured());
  // Nobody holds the keys at this point, yet a null function does not count as a match for the
  // missing owner.
  EXPECT_FALSE(wick_key_is_owner_fn(nullptr));
  wick_key_release(nullptr);
  EXPECT_FALSE(wick_key_dispatch(nullptr));
}

TEST_F(WickKey, DispatchOffersOnlyKeyAndTextEvents) {
  sink s;
  int owner;
  wick_key_grab(&owner, take, &s);
  struct row {
    Uint32 type;
    bool offered;
  } rows[] = {{SDL_KEYDOWN, true},         {SDL_KEYUP, true},          {SDL_TEXTINPUT, true},
              {SDL_TEXTEDITING, true},     {SDL_MOUSEBUTTONDOWN, false}, {SDL_MOUSEMOTION, false},
              {SDL_MOUSEWHEEL, false},     {SDL_WINDOWEVENT, false}};
  for (const row &r : rows) {
    SDL_Event e{};
    // Only the type is filled in, since that alone decides whether an event is offered.
    e.type = r.type;
    // One sink serves all rows, so each row checks the increase, not the total.
    int before = s.calls;
    s.answer = true;
    EXPECT_EQ(wick_key_dispatch(&e), r.offered) << r.type;
    EXPECT_EQ(s.calls - before, r.offered ? 1 : 0) << r.type;
  }
  // A callback that declines leaves the event to the application.
  s.answer = false;
  SDL_Event esc = key(SDL_KEYDOWN, SDLK_ESCAPE);
  EXPECT_FALSE(wick_key_dispatch(&esc));
  EXPECT_EQ(s.last_type, static_cast<Uint32>(SDL_KEYDOWN));
  // The sink and the owner are locals, and TearDown runs only after they are gone, so the capture
  // has to end here.
  wick_key_release(&owner);
}

TEST(WickKeyEnter, PlainEnter) {
  // Plain means a first press of Return or keypad Enter without Shift, Ctrl, Alt or GUI. Caps
  // Lock, Num Lock and the AltGr mode are ignored, so a lock left on does not disable the key. A
  // held key's repeats do not count.
  struct row {
    const char *what;
    SDL_Event e;
    bool plain;
  } rows[] = {
      {"Return", key(SDL_KEYDOWN, SDLK_RETURN), true},
      {"keypad Enter", key(SDL_KEYDOWN, SDLK_KP_ENTER), true},
      {"Caps Lock", key(SDL_KEYDOWN, SDLK_RETURN, KMOD_CAPS), true},
      {"Num Lock", key(SDL_KEYDOWN, SDLK_RETURN, KMOD_NUM), true},
      {"AltGr mode", key(SDL_KEYDOWN, SDLK_RETURN, KMOD_MODE), true},
      {"Shift", key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LSHIFT), false},
      {"right Ctrl", key(SDL_KEYDOWN, SDLK_RETURN, KMOD_RCTRL), false},
      {"Alt", key(SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_LALT), false},
      {"GUI", key(SDL_KEYDOWN, SDLK_RETURN, KMOD_RGUI), false},
      {"repeat", key(SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE, 1), false},
      {"key up", key(SDL_KEYUP, SDLK_RETURN), false},
      {"other key", key(SDL_KEYDOWN, SDLK_SPACE), false},
  };
  for (const row &r : rows) EXPECT_EQ(wick_key_is_plain_enter(&r.e), r.plain) << r.what;
  EXPECT_FALSE(wick_key_is_plain_enter(nullptr));
}
