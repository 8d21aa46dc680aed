// The controls panel on SDL's software renderer: its layout, the rows' presses (toggle, step, slider,
// the destructive "SURE?" arm), read-only rows and the scroll clamp.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "../draw/text_test_env.h"
#include "kit/draw/wick_hit.h"
#include "kit/services/wick_state.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_ctlpanel.h"

namespace {

// Checks the controls panel by registering rows in a wick_state table whose values live in the
// fixture, drawing it, and sending hand-built SDL events to wick_ctlpanel_event. A draw comes
// before the clicks, because the tests take row and slider rectangles from the view that the draw
// filled in. Results are read back from the bound variables and from view fields such as armed_row
// and dragged_row. Draws and events share the clock in now, which decides when an armed row
// expires.
SDL_Event press(Uint8 button = SDL_BUTTON_LEFT, Uint32 type = SDL_MOUSEBUTTONDOWN) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}

class CtlPanel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  text_canvas canvas{440, 600};
  wick_state table{};
  wick_ctlpanel_view view{};
  wick_anim_table anim{};
  // The top of 78 keeps layout offsets and screen positions apart: a row at offset 136 is drawn at
  // y 214.
  wick_rect rect{0, 78, 440, 450};
  // Seconds, moved forward by hand so the 2 s arm timeout is tested without waiting.
  double now = 50;
  // Row variables.
  uint8_t on = 0, danger = 0, locked = 1;
  float amount = 1;
  int32_t pick = 0;
  const char *const names[3] = {"ONE", "TWO", "THREE"};

  void SetUp() override {
    ASSERT_NE(canvas.text, nullptr);
    wick_state_init(&table, nullptr, nullptr);
    wick_ui_anim_reset(&anim);
    wick_ctlpanel_init(&view);
  }
  void draw(float px = -1, float py = -1) {
    wick_draw_begin(canvas.painter, 0, 0, 1);
    wick_hit_begin(440, 600, 0, true);
    wick_ctlpanel_draw(canvas.painter, canvas.text, &anim, &table, &view, &rect, px, py, false, 1.0f / 60, now, true);
    wick_hit_end();
    wick_draw_end(canvas.painter);
  }
  // Needs a draw first, which fills view.rows. It aims 40 px in from the row's left edge, well
  // clear of a slider, and returns what the press reported, not the release.
  bool click(int row, Uint8 button = SDL_BUTTON_LEFT) {
    const wick_rect &r = view.rows[row];
    SDL_Event e = press(button);
    bool taken = wick_ctlpanel_event(&table, &view, &e, r.x + 40, r.y + r.h / 2, now);
    e = press(button, SDL_MOUSEBUTTONUP);
    wick_ctlpanel_event(&table, &view, &e, r.x + 40, r.y + r.h / 2, now);
    return taken;
  }
};

TEST_F(CtlPanel, GroupsLayOutWithHeadersAndGaps) {
  wick_state_add_bool(&table, "A", "a.one", "ONE", &on);
  wick_state_add_bool(&table, "A", "a.two", "TWO", &danger);
  wick_state_add_bool(&table, "B", "b.one", "THREE", &locked);
  float header[WICK_CTLPANEL_ROWS], row[WICK_CTLPANEL_ROWS];
  // A header takes 22 px and a row 36, its 32 px height plus 4. Group A ends at 58 + 36 = 94,
  // group B starts 20 lower at 114, and its row at 136 ends the content at 172.
  EXPECT_EQ(wick_ctlpanel_layout(&table, header, row), 172);
  EXPECT_EQ(header[0], 0);
  EXPECT_EQ(row[0], 22);
  // -1 marks a row that continues the group above it and so has no header.
  EXPECT_EQ(header[1], -1);
  EXPECT_EQ(row[1], 58);
  EXPECT_EQ(header[2], 114);
  EXPECT_EQ(row[2], 136);
  draw();
  EXPECT_EQ(view.rows[2].y, 78 + 136);
  EXPECT_EQ(view.rows[2].w, 430);
  EXPECT_EQ(view.rows[2].h, 32);
}

TEST_F(CtlPanel, TogglesStepsAndDestructiveRowsAskFirst) {
  int t = wick_state_add_bool(&table, "A", "a.on", "ON", &on);
  int c = wick_state_add_choice(&table, "A", "a.pick", "PICK", &pick, names, 3);
  int d = wick_state_add_bool(&table, "A", "a.clear", "CLEAR", &danger);
  wick_state_set_flags(&table, d, false, true);
  draw();
  EXPECT_TRUE(click(t));
  EXPECT_EQ(on, 1);
  EXPECT_EQ(table.rows[t].last_source, WICK_STATE_PANEL);
  EXPECT_TRUE(click(c));
  EXPECT_EQ(pick, 1);
  // From 1 the first right press gives 0 and the second wraps to 2, the last of three names.
  EXPECT_TRUE(click(c, SDL_BUTTON_RIGHT));
  EXPECT_TRUE(click(c, SDL_BUTTON_RIGHT));
  EXPECT_EQ(pick, 2) << "a right press steps back, wrapping";

  EXPECT_TRUE(click(d));
  EXPECT_EQ(danger, 0) << "the first press only arms";
  EXPECT_EQ(view.armed_row, d);
  // Still within 2 s of the arming press, so the next one carries the change out.
  now += 1.9;
  EXPECT_TRUE(click(d));
  EXPECT_EQ(danger, 1);
  EXPECT_EQ(view.armed_row, -1);
  // Arms again at 51.9; the draw at 54.0 comes 2.1 s later.
  EXPECT_TRUE(click(d));
  now += 2.1;
  draw();  // the draw disarms an old arm
  EXPECT_EQ(view.armed_row, -1);
  EXPECT_TRUE(click(d));
  EXPECT_EQ(danger, 1) << "after 2 s the press arms again";
  click(t);  // a press elsewhere disarms
  EXPECT_EQ(view.armed_row, -1);
}

TEST_F(CtlPanel, ReadOnlyRowsAreInert) {
  int r = wick_state_add_bool(&table, "A", "a.locked", "LOCKED", &locked);
  wick_state_set_flags(&table, r, true, false);
  draw();
  EXPECT_TRUE(click(r)) << "consumed";
  EXPECT_EQ(locked, 1);
  draw();  // publishes this frame's regions
  const wick_rect &row = view.rows[r];
  EXPECT_EQ(wick_hit_kind_at(row.x + 40, row.y + 10, nullptr), WICK_HIT_DEFAULT);
}

TEST_F(CtlPanel, SliderDragGivesWholeStepsWithinTheRange) {
  int n = wick_state_add_number(&table, "A", "a.amount", "AMOUNT", &amount, 1, 40, 1, "px");
  draw();
  const wick_rect s = view.sliders[n];
  ASSERT_GT(s.w, 0);
  EXPECT_EQ(s.w, 150);
  // Row right edge 430, less an 18 px inset and the 150 px width, puts the slider at x 262.
  EXPECT_EQ(s.x, 430 - 18 - 150);
  SDL_Event e = press();
  ASSERT_TRUE(wick_ctlpanel_event(&table, &view, &e, s.x - 3, s.y + 2, now)) << "4 px of slack";
  EXPECT_EQ(view.dragged_row, n);
  EXPECT_EQ(amount, 1);
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  // Runs from 20 px before the slider to 20 px past it, so both ends clamp. A step is 150 / 39,
  // about 3.8 px, so moves of 3.3 px land between steps and must be rounded.
  for (float x = s.x - 20; x < s.x + s.w + 20; x += 3.3f) {
    ASSERT_TRUE(wick_ctlpanel_event(&table, &view, &m, x, s.y - 30, now)) << "the drag keeps the pointer";
    EXPECT_EQ(amount, std::floor(amount)) << x;
    EXPECT_GE(amount, 1);
    EXPECT_LE(amount, 40);
  }
  EXPECT_EQ(amount, 40);
  e = press(SDL_BUTTON_LEFT, SDL_MOUSEBUTTONUP);
  EXPECT_TRUE(wick_ctlpanel_event(&table, &view, &e, s.x, s.y, now));
  EXPECT_EQ(view.dragged_row, -1);
  EXPECT_FALSE(wick_ctlpanel_event(&table, &view, &m, s.x, s.y, now)) << "motion after the drag is not the panel's";
  // A press on the row beside the slider does not start a drag.
  e = press();
  wick_ctlpanel_event(&table, &view, &e, 40, s.y, now);
  EXPECT_EQ(view.dragged_row, -1);
  EXPECT_EQ(amount, 40);
}

TEST_F(CtlPanel, ScrollStopsAtTheEnd) {
  uint8_t vars[20] = {};
  char keys[20][8];
  // Twenty rows need 22 + 20 * 36 = 742 px, more than the 450 px panel, so there is something to
  // scroll.
  for (int i = 0; i < 20; i++) {
    snprintf(keys[i], sizeof keys[i], "k%d", i);
    wick_state_add_bool(&table, "A", keys[i], keys[i], &vars[i]);
  }
  draw();
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = -100;
  EXPECT_TRUE(wick_ctlpanel_event(&table, &view, &w, 100, 200, now));
  draw();
  EXPECT_EQ(view.target_scroll, view.content_height - rect.h);
  EXPECT_EQ(view.shown_scroll, view.target_scroll) << "reduce motion jumps";
  w.wheel.y = 100;
  wick_ctlpanel_event(&table, &view, &w, 100, 200, now);
  EXPECT_EQ(view.target_scroll, 0);
  EXPECT_FALSE(wick_ctlpanel_event(&table, &view, &w, 100, 10, now)) << "outside the panel";

  // A separate table and view, so the scroll state above cannot leak in; one row needs 58 px of
  // the 450.
  wick_state small{};
  wick_state_init(&small, nullptr, nullptr);
  wick_state_add_bool(&small, "A", "one", "ONE", &vars[0]);
  wick_ctlpanel_view v2;
  wick_ctlpanel_init(&v2);
  wick_ctlpanel_draw(canvas.painter, canvas.text, &anim, &small, &v2, &rect, -1, -1, false, 0.016f, now, true);
  w.wheel.y = -5;
  wick_ctlpanel_event(&small, &v2, &w, 100, 200, now);
  EXPECT_EQ(v2.target_scroll, 0) << "content that fits does not scroll";
}

}  // namespace
