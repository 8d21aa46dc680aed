/*
 * Drives the favourites bar with made-up SDL mouse events and checks both what it reports and what
 * it stores. The fixture fills the shared favourites store, registers a pick callback and draws
 * one frame before a test sends its first event. Presses, motions and releases then go through the
 * bar's event handler: a short press ends in the callback, while a drag ends in a new order in the
 * store. Tests read that order back from the store, and look into the bar itself for the pressed
 * row and the selection.
 */
#include "kit/files/wick_fav.h"

#include "kit/draw/wick_hit.h"
#include "kit/files/wick_places.h"
#include "tests/kit/draw/soft_canvas.h"
#include "tests/kit/files/places_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The places member comes first, so it is set up before the bar and outlives it. The bar keeps the
// fixture's address for its callback, so a fixture must stay where it was built.
struct fav_fixture {
  places_fixture places;
  wick_fav_bar *bar = wick_fav_create();
  soft_canvas canvas{176, 200};
  std::vector<std::string> picks;
  // An empty list skips the store entirely, which leaves it without a favourites file; the restore
  // test depends on that. The pointer list borrows from favs, which must not change until the call
  // is done.
  explicit fav_fixture(std::vector<std::string> favs = {"/m/A", "/m/B", "/m/C", "/m/D"}) {
    std::vector<const char *> list;
    for (const std::string &s : favs) list.push_back(s.c_str());
    if (!favs.empty()) {
      EXPECT_TRUE(wick_places_set_favorites(list.data(), (int)list.size()));
    }
    wick_fav_set_instant(bar, true);
    wick_fav_on_pick(bar, [](const char *p, void *u) { static_cast<fav_fixture *>(u)->picks.push_back(p); }, this);
    frame();
  }
  ~fav_fixture() { wick_fav_destroy(bar); }
  void frame() {
    // Hit regions and drawing both work between a begin and an end call, and the bar's draw has to
    // sit inside both pairs.
    wick_rect r{0, 0, 176, 200};
    wick_hit_begin(176, 200, 0, true);
    wick_draw_begin(canvas.painter, 0, 0, 1);
    wick_fav_draw(canvas.painter, nullptr, bar, &r, nullptr, 0);
    wick_draw_end(canvas.painter);
    wick_hit_end();
  }
  // The middle of row i: 8 above the first row, 26 for each row, 13 to the centre. Row 1 is at 8 +
  // 26 + 13 = 47.
  static float row_y(int i) { return 8 + 26.0f * (float)i + 13; }
  bool mouse(Uint32 type, float y, bool held) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    // SDL_Event is a union, so the motion state shares its bytes with the button field set above
    // and must be written after it. The held flag matters for motions only.
    if (type == SDL_MOUSEMOTION) e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    return wick_fav_handle_event(bar, &e, 50, y);
  }
  std::vector<std::string> favorites() const {
    std::vector<std::string> out;
    for (int i = 0; i < wick_places_favorite_count(); ++i) out.push_back(wick_places_favorite(i));
    return out;
  }
};

}  // namespace

TEST(wick_fav, the_current_favourite_is_the_selection_else_the_longest_holder_of_the_folder) {
  fav_fixture f({"/", "/d/Samples", "/d/Samples/Drums", "/d/Sam"});
  struct row {
    const char *folder;
    int current;
  };
  // "/d/Samplesx" starts with the text of "/d/Samples" and "/d/Sam" but lies in neither, so a
  // match must end at a path separator and only "/" holds it. An empty folder has no holder at
  // all, hence -1.
  const row rows[] = {
      {"/d/Samples/Drums", 2}, {"/d/Samples/Drums/Kicks", 2}, {"/d/Samples", 1},
      {"/d/Samplesx", 0},      {"/etc", 0},                   {"", -1},
  };
  for (const row &r : rows) {
    wick_fav_set_folder(f.bar, r.folder);
    EXPECT_EQ(wick_fav_current(f.bar), r.current) << r.folder;
  }
  wick_fav_set_folder(f.bar, "/d/Samples/Drums");
  f.bar->selected_favorite = "/d/Sam";
  EXPECT_EQ(wick_fav_current(f.bar), 3);  // a picked favourite wins while it exists
  // A selection that is no longer among the favourites is passed over, and the folder decides
  // again.
  f.bar->selected_favorite = "/gone";
  EXPECT_EQ(wick_fav_current(f.bar), 2);
}

TEST(wick_fav, a_short_press_picks_and_a_drag_reorders_by_path) {
  fav_fixture f;
  // At most 4 units of travel: a pick, no move.
  EXPECT_TRUE(f.mouse(SDL_MOUSEBUTTONDOWN, fav_fixture::row_y(1), false));
  // Four units are still within the tolerance, so the motion is not consumed and the press can
  // still become a pick.
  EXPECT_FALSE(f.mouse(SDL_MOUSEMOTION, fav_fixture::row_y(1) + 4, true));
  EXPECT_TRUE(f.mouse(SDL_MOUSEBUTTONUP, fav_fixture::row_y(1) + 4, false));
  EXPECT_EQ(f.picks, std::vector<std::string>{"/m/B"});
  EXPECT_EQ(f.bar->selected_favorite, "/m/B");

  // Favourite 0 dragged down to slot 2: [B, C, A, D], no pick.
  f.mouse(SDL_MOUSEBUTTONDOWN, fav_fixture::row_y(0), false);
  // From 21 to 73 is 52 units, well past the tolerance, so the press turns into a drag and its
  // release can no longer pick.
  EXPECT_TRUE(f.mouse(SDL_MOUSEMOTION, fav_fixture::row_y(2), true));
  f.frame();  // draws the gap and the dragged row
  EXPECT_TRUE(f.mouse(SDL_MOUSEBUTTONUP, fav_fixture::row_y(2), false));
  EXPECT_EQ(f.favorites(), (std::vector<std::string>{"/m/B", "/m/C", "/m/A", "/m/D"}));
  EXPECT_EQ(f.picks.size(), 1u);

  // Another window reorders while the press is held: the pressed folder is the one that moves.
  f.mouse(SDL_MOUSEBUTTONDOWN, fav_fixture::row_y(0), false);  // /m/B
  // The held folder /m/B moves from index 0 to index 1 under the pointer. Had the bar remembered
  // the index, the drag would carry /m/A away and leave [B, C, D, A].
  ASSERT_TRUE(wick_places_move_favorite(2, 0));                // now [A, B, C, D]
  f.mouse(SDL_MOUSEMOTION, fav_fixture::row_y(3), true);
  f.mouse(SDL_MOUSEBUTTONUP, fav_fixture::row_y(3), false);
  EXPECT_EQ(f.favorites(), (std::vector<std::string>{"/m/A", "/m/C", "/m/D", "/m/B"}));

  // A drag that ends on its own slot changes nothing and picks nothing.
  f.mouse(SDL_MOUSEBUTTONDOWN, fav_fixture::row_y(1), false);
  // Ten units make it a drag, but 57 still lies in row 1, which spans 34 to 60.
  f.mouse(SDL_MOUSEMOTION, fav_fixture::row_y(1) + 10, true);
  f.mouse(SDL_MOUSEBUTTONUP, fav_fixture::row_y(1) + 10, false);
  EXPECT_EQ(f.favorites(), (std::vector<std::string>{"/m/A", "/m/C", "/m/D", "/m/B"}));
  EXPECT_EQ(f.picks.size(), 1u);
}

TEST(wick_fav, presses_off_rows_focus_loss_and_releases_without_a_press) {
  fav_fixture f;
  // Four rows end at 8 + 4 x 26 = 112, so 150 is on empty ground.
  EXPECT_TRUE(f.mouse(SDL_MOUSEBUTTONDOWN, 150, false));  // inside, below the rows: consumed, nothing held
  EXPECT_EQ(f.bar->pressed, -1);
  EXPECT_FALSE(f.mouse(SDL_MOUSEBUTTONUP, 150, false));
  f.mouse(SDL_MOUSEBUTTONDOWN, fav_fixture::row_y(0), false);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // Losing focus drops the press but does not consume the event. The release that may follow finds
  // nothing held and must not pick.
  EXPECT_FALSE(wick_fav_handle_event(f.bar, &e, 0, 0));
  EXPECT_EQ(f.bar->pressed, -1);
  EXPECT_FALSE(f.mouse(SDL_MOUSEBUTTONUP, fav_fixture::row_y(0), false));
  EXPECT_TRUE(f.picks.empty());
}

TEST(wick_fav, restoring_selects_and_applies_favourites_only_without_a_favs_file) {
  {
    fav_fixture f(std::vector<std::string>{});
    ASSERT_FALSE(wick_places_favorites_from_file());
    // The first field is the selection and the rest are favourites. The empty field between the
    // two bars is skipped, not stored as a favourite.
    wick_fav_restore_state(f.bar, "/d/Music|/d/A||/d/B");
    EXPECT_EQ(f.bar->selected_favorite, "/d/Music");
    EXPECT_EQ(f.favorites(), (std::vector<std::string>{"/d/A", "/d/B"}));
    char out[520];
    EXPECT_TRUE(wick_fav_selected(f.bar, out, sizeof out));
    EXPECT_STREQ(out, "/d/Music");
    EXPECT_FALSE(wick_fav_selected(f.bar, out, 4));  // cut
  }
  fav_fixture g;
  // The fixture has stored four favourites, so a favourites file exists and the ones in the state
  // string are ignored.
  wick_fav_restore_state(g.bar, "/d/Music|/d/A|/d/B");
  EXPECT_EQ(g.favorites(), (std::vector<std::string>{"/m/A", "/m/B", "/m/C", "/m/D"}));  // favs.ini wins
  wick_fav_restore_state(g.bar, "");
  EXPECT_EQ(g.bar->selected_favorite, "");
}
