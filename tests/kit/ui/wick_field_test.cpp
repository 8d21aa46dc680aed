// Text field, buffer and editing: insertion rules and limits, the key map with synthetic SDL events,
// the event queue, clipboard keys (SDL's in-process clipboard of the offscreen driver), wrapping.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/ui/wick_clipboard.h"
#include "kit/ui/wick_clipboard_internal.h"
#include "kit/ui/wick_field.h"

namespace {

// One unit per character: the field's measuring contract without a text system.
float per_char(const char *text, int32_t n, void *) {
  int chars = 0;
  // Continuation bytes (10xxxxxx) add nothing, so the three bytes of "\xE6\xBC\xA2" measure 1.
  // Widths given to wick_field_wrap are therefore in characters, while caret, anchor and
  // line_starts are byte offsets.
  for (int32_t i = 0; i < n; i++) chars += ((unsigned char)text[i] & 0xC0) != 0x80;
  return (float)chars;
}

SDL_Event key(SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event typed(const char *s) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The copy stops one byte short of the buffer and the event starts zeroed, so the text stays
  // terminated; a longer string would be cut.
  std::strncpy(e.text.text, s, sizeof e.text.text - 1);
  return e;
}

// Popping until 0 also empties the queue, so a second drain in the same test sees only events
// queued after the first.
std::vector<int> drain(wick_field *f) {
  std::vector<int> out;
  for (int ev; (ev = wick_field_pop_event(f)) != 0;) out.push_back(ev);
  return out;
}

struct WickField : testing::Test {
  wick_field f;
  static void SetUpTestSuite() { SDL_InitSubSystem(SDL_INIT_VIDEO); }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  void SetUp() override { make(0); }
  void make(int multi) {
    wick_field_init(&f, multi);
    f.focused = true;  // keys reach a focused field; focus itself is tested with the drawing
    wick_field_wrap(&f, 1000, per_char, nullptr);
  }
  // Also asserts that the key was consumed, so it suits a focused field only.
  void press(SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e = key(sym, mod);
    EXPECT_TRUE(wick_field_handle_key(&f, &e, 1.0));
  }
  void type(const char *s) {
    SDL_Event e = typed(s);
    EXPECT_TRUE(wick_field_handle_key(&f, &e, 1.0));
  }
  void rewrap(float w = 1000) {
    // The stamp is reset first so that a change of width alone, as from rewrap(3) to rewrap(0.5f)
    // on the same text, gives a fresh layout.
    f.wrap_stamp = -1;
    wick_field_wrap(&f, w, per_char, nullptr);
  }
  std::string text() const { return wick_field_text(&f); }
};

}  // namespace

TEST_F(WickField, CharacterRulesInBothModes) {
  // A tab becomes a space, the carriage return and other control characters are dropped, and the
  // line feed becomes a space here but is kept in multi-line mode.
  wick_field_insert(&f, "a\tb\r\nc\x01\x7F");
  EXPECT_EQ(text(), "a b c");
  make(1);
  wick_field_insert(&f, "a\tb\r\nc");
  EXPECT_EQ(text(), "a b\nc");
}

TEST_F(WickField, CapacityNeverSplitsACharacter) {
  std::string full(4094, 'x');
  wick_field_insert(&f, full.c_str());
  ASSERT_EQ(f.len, 4094);
  // The text stops at 4095 bytes. Three more on top of 4094 would make 4097, so the character is
  // refused whole, while the single byte of "y" still fits.
  wick_field_insert(&f, "\xE6\xBC\xA2");
  EXPECT_EQ(f.len, 4094);
  wick_field_insert(&f, "y");
  EXPECT_EQ(f.len, 4095);
  wick_field_insert(&f, "z");
  EXPECT_EQ(f.len, 4095);
}

TEST_F(WickField, CharacterLimitAndFilter) {
  f.max_chars = 3;
  // The limit counts characters, not bytes: the stored text is 3 characters in 5 bytes.
  wick_field_insert(&f, "\xE6\xBC\xA2" "bcdef");
  EXPECT_EQ(text(), "\xE6\xBC\xA2" "bc");
  make(0);
  // A refused character is skipped on its own; the insertion goes on with the next one.
  f.filter = [](unsigned cp, void *) { return cp >= '0' && cp <= '9'; };
  wick_field_insert(&f, "a1b2c3");
  EXPECT_EQ(text(), "123");
}

TEST_F(WickField, InvalidUtf8IsStoredAsReplacementCharacters) {
  // The literal is split because a hex escape would otherwise take the following "b" as another
  // digit.
  type("a\xFF" "b");
  EXPECT_EQ(text(), "a\xEF\xBF\xBD" "b");
  wick_field_insert(&f, "\xC0\xAF\xE2\x82");  // overlong '/', then a cut sequence
  // Each of the four bad bytes gives its own replacement character; a cut sequence is not folded
  // into one.
  EXPECT_EQ(text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(WickField, EventsMergeChangesAndKeepOrder) {
  type("a");
  type("b");
  EXPECT_EQ(drain(&f), (std::vector<int>{1}));
  type("a");
  press(SDLK_RETURN);
  type("b");
  // Changes merge only while nothing else is queued between them: the Return event (2) separates
  // the two edits, so both keep their place.
  EXPECT_EQ(drain(&f), (std::vector<int>{1, 2, 1}));
  press(SDLK_ESCAPE);
  press(SDLK_TAB);
  press(SDLK_TAB, KMOD_LSHIFT);
  EXPECT_EQ(drain(&f), (std::vector<int>{3, 4, 5}));
  for (int i = 0; i < 10; i++) press(SDLK_ESCAPE);
  // Escape events do not merge, and the queue holds eight, so two of the ten are dropped.
  EXPECT_EQ(drain(&f).size(), 8u);
}

TEST_F(WickField, BackspaceAtStartAndDeleteAtEndQueueNothing) {
  wick_field_set_text(&f, "ab");
  // Setting the text leaves the caret at its end, where Delete finds nothing to remove.
  press(SDLK_DELETE);
  EXPECT_TRUE(drain(&f).empty());
  press(SDLK_HOME);
  press(SDLK_BACKSPACE);
  EXPECT_TRUE(drain(&f).empty());
  EXPECT_EQ(text(), "ab");
  press(SDLK_DELETE);
  EXPECT_EQ(text(), "b");
  EXPECT_EQ(drain(&f), (std::vector<int>{1}));
}

TEST_F(WickField, WordMoves) {
  wick_field_set_text(&f, "go word  ");
  // The two trailing spaces go together with the word before them, but the space after "go" stays.
  press(SDLK_BACKSPACE, KMOD_LCTRL);
  EXPECT_EQ(text(), "go ");
  wick_field_set_text(&f, "  word.other");
  press(SDLK_HOME);
  press(SDLK_RIGHT, KMOD_RCTRL);
  // Moving right skips separators, then stops at the end of a word: from 0 over two spaces to 6,
  // then over the dot to 12. Moving left stops at a word's start, 7.
  EXPECT_EQ(f.caret, 6);
  press(SDLK_RIGHT, KMOD_RCTRL);
  EXPECT_EQ(f.caret, 12);
  press(SDLK_LEFT, KMOD_LCTRL);
  EXPECT_EQ(f.caret, 7);
  press(SDLK_DELETE, KMOD_LCTRL);
  EXPECT_EQ(text(), "  word.");
  // Non-ASCII letters count as word characters.
  wick_field_set_text(&f, "x \xC3\xA9t\xC3\xA9");
  press(SDLK_LEFT, KMOD_LCTRL);
  EXPECT_EQ(f.caret, 2);
}

TEST_F(WickField, ArrowsSelectionAndCollapse) {
  wick_field_set_text(&f, "abc\xE6\xBC\xA2");
  press(SDLK_LEFT, KMOD_LSHIFT);
  EXPECT_EQ(f.anchor, 6);
  EXPECT_EQ(f.caret, 3);  // one whole character
  press(SDLK_LEFT, KMOD_LSHIFT);
  press(SDLK_LEFT);
  EXPECT_EQ(f.caret, 2);  // collapsed to the lower end, not moved further
  EXPECT_EQ(f.anchor, 2);
  press(SDLK_END, KMOD_LSHIFT);
  // The selection runs from 2 to 6, so a plain Right collapses it to the upper end. In a
  // single-line field Up and Down then go to the start and end of the text.
  press(SDLK_RIGHT);
  EXPECT_EQ(f.caret, 6);
  press(SDLK_UP);
  EXPECT_EQ(f.caret, 0);
  press(SDLK_DOWN);
  EXPECT_EQ(f.caret, 6);
}

TEST_F(WickField, SetTextStoresSpacesForLineFeedsAndEmptiesTheQueue) {
  type("x");
  wick_field_set_text(&f, "one\ntwo");
  EXPECT_EQ(text(), "one two");
  EXPECT_EQ(f.caret, 7);
  EXPECT_EQ(f.anchor, 7);
  EXPECT_TRUE(drain(&f).empty());
  wick_field_set_text(&f, nullptr);
  EXPECT_EQ(text(), "");
}

TEST_F(WickField, SelectAllCopyCutAndPasteThroughTheClipboard) {
  wick_field_set_text(&f, "hello");
  press(SDLK_a, KMOD_LCTRL);
  EXPECT_EQ(f.anchor, 0);
  EXPECT_EQ(f.caret, 5);
  press(SDLK_c, KMOD_LCTRL);
  char *clip = wick_clipboard_get();
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip, "hello");
  // The caller owns the returned string and must free it.
  free(clip);
  press(SDLK_END);
  press(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(text(), "hellohello");
  wick_field_set_selection(&f, 0, 5);
  press(SDLK_x, KMOD_LCTRL);
  EXPECT_EQ(text(), "hello");
  // Paste and cut merge into one change event; copying and moving the selection queue nothing.
  EXPECT_EQ(drain(&f), (std::vector<int>{1}));
  // Pasted text follows the same rules as typed text.
  wick_clipboard_set("a\nb\xFF");
  press(SDLK_HOME);
  press(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(text(), "a b\xEF\xBF\xBDhello");
}

TEST_F(WickField, CutKeepsTheTextWhenTheClipboardRefusesIt) {
  wick_clipboard_ops refusing{};
  refusing.has_text = [](void *) { return false; };
  refusing.get_text = [](void *) -> char * { return nullptr; };
  refusing.release_text = [](char *, void *) {};
  refusing.set_text = [](const char *, void *) { return false; };
  // Static, because lambdas without captures can still reach it. The delay function advances it,
  // so waiting measured by these ticks passes without real time.
  static uint32_t clock;
  refusing.ticks = [](void *) { return clock; };
  refusing.delay = [](uint32_t ms, void *) { clock += ms; };
  wick_clipboard_set_ops(&refusing);
  wick_field_set_text(&f, "keep me");
  press(SDLK_a, KMOD_LCTRL);
  press(SDLK_x, KMOD_LCTRL);
  // The table is a local object, so it is taken out of use before the test returns.
  wick_clipboard_set_ops(nullptr);
  EXPECT_EQ(text(), "keep me");
  EXPECT_TRUE(drain(&f).empty());
}

TEST_F(WickField, MaskedFieldCopiesNothingButCutStillDeletes) {
  wick_clipboard_set("before");
  f.masked = true;
  wick_field_set_text(&f, "secret");
  press(SDLK_a, KMOD_LCTRL);
  press(SDLK_c, KMOD_LCTRL);
  char *clip = wick_clipboard_get();
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip, "before");
  free(clip);
  // Unlike a cut refused by the clipboard, a cut in a masked field removes the text although
  // nothing was copied.
  press(SDLK_x, KMOD_LCTRL);
  EXPECT_EQ(text(), "");
}

TEST_F(WickField, EveryKeyDownIsConsumedAndAnUnfocusedFieldTakesNothing) {
  press(SDLK_F5);
  SDL_Event up{};
  up.type = SDL_KEYUP;
  EXPECT_TRUE(wick_field_handle_key(&f, &up, 2));
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(wick_field_handle_key(&f, &motion, 2));
  f.focused = false;
  SDL_Event e = typed("a");
  EXPECT_FALSE(wick_field_handle_key(&f, &e, 2));
  EXPECT_EQ(text(), "");
}

TEST_F(WickField, WrapBreaksAtSpacesThenByCharacters) {
  make(1);
  wick_field_set_text(&f, "abcd efgh");
  // Six characters would reach into "efgh", so the line breaks after the space: the second line
  // starts at 5, and the first ends at 4, without the space.
  rewrap(6);
  ASSERT_EQ(f.line_count, 2);
  EXPECT_EQ(f.line_starts[1], 5);
  EXPECT_EQ(wick_field_line_end(&f, 0), 4);
  wick_field_set_text(&f, "abcdefgh");
  rewrap(3);
  EXPECT_EQ(f.line_count, 3);
  EXPECT_EQ(f.line_starts[1], 3);
  EXPECT_EQ(f.line_starts[2], 6);
  rewrap(0.5f);  // narrower than any character: still one per line
  EXPECT_EQ(f.line_count, 8);
  wick_field_set_text(&f, "a\n\nb");
  rewrap(100);
  EXPECT_EQ(f.line_count, 3);
}

TEST_F(WickField, MultiLineHomeEndUpDownFollowVisualLines) {
  make(1);
  wick_field_set_text(&f, "abcd efgh ij");
  rewrap(6);
  ASSERT_EQ(f.line_count, 3);
  // The lines start at 0, 5 and 10, so offset 7 is column 2 of the second line; Home gives 5 and
  // End gives 9, before the space.
  wick_field_set_selection(&f, 7, 7);  // "ef|gh"
  press(SDLK_HOME);
  EXPECT_EQ(f.caret, 5);
  press(SDLK_END);
  EXPECT_EQ(f.caret, 9);
  wick_field_set_selection(&f, 2, 2);
  press(SDLK_DOWN);
  EXPECT_EQ(f.caret, 7);
  press(SDLK_DOWN);
  EXPECT_EQ(f.caret, 12);  // "ij" is shorter: its end
  press(SDLK_UP);
  EXPECT_EQ(f.caret, 7);   // the remembered x
  // The first Up goes from 7 to 2 on the top line; the second has no line above and goes to the
  // start of the text.
  press(SDLK_UP);
  press(SDLK_UP);
  EXPECT_EQ(f.caret, 0);
  press(SDLK_HOME, KMOD_LCTRL);
  press(SDLK_END, KMOD_LCTRL);
  EXPECT_EQ(f.caret, 12);
  press(SDLK_RETURN);
  EXPECT_EQ(text(), "abcd efgh ij\n");
  // With Ctrl, Return queues event 2 instead of inserting a line feed; the plain Return before it
  // queued the change.
  press(SDLK_RETURN, KMOD_LCTRL);
  EXPECT_EQ(drain(&f), (std::vector<int>{1, 2}));
}
