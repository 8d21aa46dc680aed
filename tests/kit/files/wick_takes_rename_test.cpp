// The takes browser's inline rename: editing the field, renaming on disk without ever replacing
// another file, and every kept path following a renamed file or folder.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kit/files/wick_places.h"
#include "kit/files/wick_takes_internal.h"
#include "test_support.h"

namespace {

// Each test gets its own temp directory and wick_takes, and feeds made-up SDL events straight to
// wick_takes_rename_event, so no window is needed.
struct renamer : ::testing::Test {
  test_temp_dir dir;
  wick_takes *t = nullptr;
  void SetUp() override {
    test_use_profile(dir);
    // The places calls take no handle, so favorites and tags belong to the whole process and are
    // reset before each test.
    wick_places_reset();
    t = wick_takes_create();
  }
  // gtest runs this before the fixture's members are destroyed, so dir still exists while t is
  // torn down.
  void TearDown() override { wick_takes_destroy(t); }
  std::string file(const std::string &name, const std::string &body = "x") {
    std::string p = dir.file(name);
    test_write_file(p, body);
    return p;
  }
  // lstat does not follow links, so a symlink counts as existing even when its target is gone.
  static bool exists(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
  }
  // Also checks that the open field consumes the key; call it only while a rename is active.
  void key(SDL_Keycode k, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    EXPECT_TRUE(wick_takes_rename_event(t, &e, 0, 0));
  }
  // SDL's text buffer holds 32 bytes with the terminator, so snprintf cuts longer input. Longer
  // strings go through wick_takes_rename_insert instead.
  void type(const char *text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    EXPECT_TRUE(wick_takes_rename_event(t, &e, 0, 0));
  }
};

TEST_F(renamer, EditingTheName) {
  std::string a = file("a.b.wav");
  ASSERT_TRUE(wick_takes_add_file(t, a.c_str(), false));
  // Set by hand so the test can see the current path follow the rename without playing anything.
  std::snprintf(t->current_path, sizeof t->current_path, "%s", a.c_str());
  ASSERT_TRUE(wick_takes_rename_begin(t, a.c_str(), WICK_RENAME_CARD));
  // Only the last extension is left out of the field: "a.b.wav" is edited as "a.b", and committing
  // "c" gives "c.wav".
  EXPECT_STREQ(t->rename.text, "a.b");
  EXPECT_TRUE(t->rename.select_all);
  type("c\\/:*?\"<>|d");  // the first key replaces the selection; forbidden characters do nothing
  EXPECT_STREQ(t->rename.text, "cd");
  key(SDLK_BACKSPACE);
  EXPECT_STREQ(t->rename.text, "c");
  key(SDLK_RETURN);
  EXPECT_FALSE(t->rename.active);
  EXPECT_FALSE(exists(a));
  EXPECT_TRUE(exists(dir.file("c.wav")));
  wick_take *k = &t->takes[wick_takes_find(t, dir.file("c.wav").c_str())];
  EXPECT_STREQ(k->name, "c");
  EXPECT_STREQ(t->current_path, dir.file("c.wav").c_str());

  // The 80-byte cap and Backspace never split a character.
  ASSERT_TRUE(wick_takes_rename_begin(t, k->path, WICK_RENAME_CARD));
  // Beginning a rename selects the whole name, so this replaces "c" and leaves exactly 79 bytes.
  wick_takes_rename_insert(t, std::string(79, 'x').c_str());
  // This character takes two bytes and 79 + 2 = 81 exceeds the cap, so it is refused whole; a
  // split one would leave 80.
  wick_takes_rename_insert(t, "\xc3\xa9");
  EXPECT_EQ(std::strlen(t->rename.text), 79u);
  key(SDLK_a, KMOD_LCTRL);
  type("\xc3\xa9\xc3\xa9");
  // Two characters make four bytes; one Backspace must remove two of them, not one.
  key(SDLK_BACKSPACE);
  EXPECT_STREQ(t->rename.text, "\xc3\xa9");
  // Only spaces and dots: nothing is renamed.
  key(SDLK_a, KMOD_LCTRL);
  type(" . .");
  key(SDLK_RETURN);
  EXPECT_FALSE(t->rename.active);
  EXPECT_TRUE(exists(dir.file("c.wav")));
  // Esc closes without renaming.
  ASSERT_TRUE(wick_takes_rename_begin(t, k->path, WICK_RENAME_CARD));
  type("zz");
  key(SDLK_ESCAPE);
  EXPECT_FALSE(t->rename.active);
  EXPECT_TRUE(exists(dir.file("c.wav")));
}

TEST_F(renamer, NeverReplacesAnotherFile) {
  // Each file has its own contents, so a replaced file shows up in the reads below even though its
  // path still exists. B.wav and b.wav are separate files only on a case-sensitive file system.
  std::string a = file("a.wav", "first"), other = file("other.wav", "second"), upper = file("B.wav", "upper");
  std::string lower = file("b.wav", "lower");
  for (const std::string *p : {&a, &other, &upper, &lower}) ASSERT_TRUE(wick_takes_add_file(t, p->c_str(), false));
  // The successful row comes last because it moves a.wav away, and the first row still starts from
  // that path.
  struct { std::string from; const char *to; bool ok; std::string result; } cases[] = {
      {a, "other", false, ""},        // a taken name: refused, the field stays open in red
      {lower, "B", false, ""},        // a change of case onto another existing file: refused
      {a, "A", true, dir.file("A.wav")},  // a change of case only: allowed
  };
  for (auto &c : cases) {
    ASSERT_TRUE(wick_takes_rename_begin(t, c.from.c_str(), WICK_RENAME_CARD)) << c.to;
    type(c.to);
    key(SDLK_RETURN);
    EXPECT_EQ(t->rename.active, !c.ok) << c.to;
    EXPECT_EQ(t->rename.failed, !c.ok) << c.to;
    // A refused rename leaves the field open, so it is closed by hand before the next row begins.
    if (c.ok) EXPECT_TRUE(exists(c.result));
    else wick_takes_rename_close(t);
  }
  EXPECT_EQ(test_read_file(other), "second");
  EXPECT_EQ(test_read_file(upper), "upper");
  EXPECT_EQ(test_read_file(lower), "lower");
  EXPECT_EQ(test_read_file(dir.file("A.wav")), "first");

  // A press outside the field commits; when that fails the field closes anyway.
  ASSERT_TRUE(wick_takes_rename_begin(t, lower.c_str(), WICK_RENAME_CARD));
  // Nothing is drawn here, so the field's rectangle is set by hand. It spans x 10 to 110 and y 10
  // to 30, which puts the press at 500, 500 outside.
  t->rename.rect = {10, 10, 100, 20};
  type("other");
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  EXPECT_TRUE(wick_takes_rename_event(t, &press, 500, 500));
  EXPECT_FALSE(t->rename.active);
  EXPECT_TRUE(exists(lower));
}

// "old" is a plain string prefix of "older", so matching paths without regard to the separator
// would wrongly move the second folder's take, mark, favorite and selection too.
TEST_F(renamer, AFolderCarriesEveryKeptPath) {
  mkdir(dir.file("old").c_str(), 0700);
  mkdir(dir.file("older").c_str(), 0700);
  std::string a = file("old/a.wav"), b = file("old/b.wav"), keep = file("older/c.wav");
  for (const std::string *p : {&a, &b, &keep}) ASSERT_TRUE(wick_takes_add_file(t, p->c_str(), false));
  ASSERT_TRUE(wick_takes_put_mark(t, b.c_str(), 0.25f, 0.5f));
  ASSERT_TRUE(wick_takes_put_mark(t, keep.c_str(), 0.1f, 0.2f));
  std::string favs[] = {dir.file("old"), dir.file("older")};
  const char *fav_list[] = {favs[0].c_str(), favs[1].c_str()};
  ASSERT_TRUE(wick_places_set_favorites(fav_list, 2));
  ASSERT_TRUE(wick_places_set_tag(dir.file("old").c_str(), 3));
  // The selection lies in the untouched folder and the current path in the renamed one, so one
  // must stay and the other must change.
  std::snprintf(t->view.selected_path, sizeof t->view.selected_path, "%s", keep.c_str());
  std::snprintf(t->current_path, sizeof t->current_path, "%s", a.c_str());

  EXPECT_FALSE(wick_takes_rename_begin(t, dir.file("old").c_str(), WICK_RENAME_CARD));  // not a take
  ASSERT_TRUE(wick_takes_rename_begin(t, dir.file("old").c_str(), WICK_RENAME_ROW));
  EXPECT_TRUE(t->rename.is_folder);
  EXPECT_STREQ(t->rename.text, "old");
  // The dot belongs to the folder's name: "new.v2" is used whole, with no extension split off or
  // added.
  type("new.v2");
  key(SDLK_RETURN);
  ASSERT_FALSE(t->rename.active);
  std::string na = dir.file("new.v2/a.wav"), nb = dir.file("new.v2/b.wav");
  EXPECT_TRUE(exists(na));
  EXPECT_GE(wick_takes_find(t, na.c_str()), 0);
  EXPECT_GE(wick_takes_find(t, nb.c_str()), 0);
  EXPECT_GE(wick_takes_find(t, keep.c_str()), 0);  // "older" only starts with the old name
  EXPECT_STREQ(t->current_path, na.c_str());
  EXPECT_STREQ(t->view.selected_path, keep.c_str());
  EXPECT_GE(wick_takes_find_mark(t, nb.c_str()), 0);
  EXPECT_GE(wick_takes_find_mark(t, keep.c_str()), 0);
  std::string marks = test_read_file(t->marks_path);
  EXPECT_NE(marks.find(nb), std::string::npos) << marks;
  // The saved marks must drop the old path as well as gain the new one, so the mark is moved, not
  // copied.
  EXPECT_EQ(marks.find(b), std::string::npos) << marks;
  EXPECT_STREQ(wick_places_favorite(0), dir.file("new.v2").c_str());
  EXPECT_STREQ(wick_places_favorite(1), dir.file("older").c_str());
  EXPECT_EQ(wick_places_tag(dir.file("new.v2").c_str()), 3);
  // The old path reads as 0, untagged, once the tag has moved with the folder.
  EXPECT_EQ(wick_places_tag(dir.file("old").c_str()), 0);
}

}  // namespace
