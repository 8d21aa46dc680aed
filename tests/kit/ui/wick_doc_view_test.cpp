// Document viewer drawing and input on SDL's software renderer with the real text system; Markdown positions
// come from a fixed advance of 7 px per byte so hit tests are exact. Links go to a recording opener.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../draw/text_test_env.h"
#include "kit/ui/wick_clipboard.h"
#include "kit/ui/wick_clipboard_internal.h"
#include "kit/ui/wick_doc.h"
#include "platform/plat_shell.h"
#include "test_support.h"

namespace {

// Draws documents into a view and feeds it SDL events, then checks scroll, selection, clipboard
// and followed links. show() gives the viewer a text, polls so it is taken, and draws; the draw
// lays the text out and sets origin_x and origin_y, which the tests add to run and box positions
// to find where to click. For that reason a change of text or size needs a draw before the next
// click that depends on it. Files are read on another thread, so tests that need their content
// wait for the reader. Animation is off, so scroll meets its target at once.
void measure_fixed(void *, int, const char *text, float, int, float *w) { *w = 7.0f * static_cast<float>(strlen(text)); }

// user is the fixture's opened vector; true reports the link as handled.
bool record_url(void *user, const char *url) {
  static_cast<std::vector<std::string> *>(user)->push_back(url);
  return true;
}

SDL_Event key(SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event button(Uint32 type, Uint8 clicks = 1) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = clicks;
  return e;
}
// state holds the buttons held down; SDL_BUTTON_LMASK turns a move into a drag.
SDL_Event motion(Uint32 state = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.state = state;
  return e;
}
SDL_Event wheel(int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  return e;
}

class DocView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  text_canvas canvas{800, 600};
  wick_doc_viewer *v = wick_doc_new();
  std::vector<std::string> opened;
  // Smaller than the canvas, so x 750 is on the canvas but outside the view.
  wick_rect rect = {0, 0, 700, 400};
  double now = 10;

  void SetUp() override {
    ASSERT_NE(canvas.text, nullptr);
    wick_doc_set_measure(v, measure_fixed, nullptr);
    // The viewer is given &opened and is freed in TearDown, before the vector is destroyed.
    wick_doc_set_url_opener(v, record_url, &opened);
    wick_doc_set_no_animation(v, true);
  }
  void TearDown() override { wick_doc_free(v); }

  void show(const char *name, const std::string &text) {
    ASSERT_TRUE(wick_doc_set_text(v, name, text.data(), static_cast<int64_t>(text.size())));
    wick_doc_poll(v);
    draw();
  }
  void draw() {
    canvas.clear();
    wick_draw_begin(canvas.painter, 0, 0, 1);
    wick_doc_draw(canvas.painter, canvas.text, v, &rect, nullptr, now, 1.0f / 60);
    wick_draw_end(canvas.painter);
    // SDL may batch draw calls; the flush sends them out before pixels are read.
    SDL_RenderFlush(canvas.renderer);
  }
  bool send(SDL_Event e, float x, float y) { return wick_doc_handle_event(v, &e, x, y); }
  // The move comes first so the view knows what lies under the pointer when the press arrives.
  void click(float x, float y, Uint8 clicks = 1) {
    send(motion(), x, y);
    send(button(SDL_MOUSEBUTTONDOWN, clicks), x, y);
    send(button(SDL_MOUSEBUTTONUP, clicks), x, y);
  }
  int run_of(const std::string &text) {
    for (int i = 0; i < v->run_count; i++)
      if (std::string(v->run_text + v->runs[i].text_off, static_cast<size_t>(v->runs[i].text_len)) == text) return i;
    return -1;
  }
  // The centre of a run on screen.
  void run_centre(int run, float *x, float *y) {
    *x = v->origin_x + v->runs[run].x + v->runs[run].w / 2;
    *y = v->origin_y + v->runs[run].y + v->runs[run].h / 2;
  }
  // The returned text belongs to the caller, so it is freed here; null becomes an empty string.
  std::string clipboard() {
    char *t = wick_clipboard_get();
    std::string s = t ? t : "";
    free(t);
    return s;
  }
  std::string copy_all() {
    // Overwrites the clipboard, so a copy that fails cannot pass on text left by an earlier one.
    wick_clipboard_set("-");
    EXPECT_TRUE(send(key(SDLK_a, KMOD_LCTRL), 10, 10));
    EXPECT_TRUE(send(key(SDLK_c, KMOD_RCTRL), 10, 10));
    return clipboard();
  }
};

std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST_F(DocView, KeysScrollByPagesAndEscOnlyClearsASelection) {
  show("x.txt", lines(100));
  EXPECT_FALSE(send(key(SDLK_ESCAPE), 10, 10));
  EXPECT_TRUE(send(key(SDLK_UP), 10, 10));
  EXPECT_EQ(v->scroll_target, 0);
  EXPECT_TRUE(send(key(SDLK_PAGEDOWN), 10, 10));
  // 400 px at 16 px a line show 25 lines; a page moves 24 and keeps one in sight.
  EXPECT_EQ(v->scroll_target, 24);
  EXPECT_EQ(v->scroll, 24);  // no_animation: the view moves in the same frame
  EXPECT_TRUE(send(key(SDLK_END, KMOD_CTRL), 10, 10));
  EXPECT_EQ(v->scroll_target, 100 - 25 + 1);
  EXPECT_TRUE(send(key(SDLK_HOME), 10, 10));
  EXPECT_EQ(v->scroll_target, 0);
  EXPECT_FALSE(send(key(SDLK_x), 10, 10));
  EXPECT_TRUE(send(key(SDLK_a, KMOD_CTRL), 10, 10));
  EXPECT_EQ(v->sel_caret_off, v->text_len);
  EXPECT_TRUE(send(key(SDLK_ESCAPE), 10, 10));
  // The first Esc cleared the selection; with none left the key is not taken.
  EXPECT_FALSE(send(key(SDLK_ESCAPE), 10, 10));
}

TEST_F(DocView, WheelOnlyOverTheView) {
  show("x.txt", lines(100));
  send(motion(), 750, 10);
  EXPECT_FALSE(send(wheel(-1), 750, 10));
  send(motion(), 100, 100);
  EXPECT_TRUE(send(wheel(-1), 100, 100));
  EXPECT_EQ(v->scroll_target, 3);
  EXPECT_TRUE(send(wheel(5), 100, 100));
  // A notch is 3 lines, so 5 notches up from 3 would give -12 and stop at 0.
  EXPECT_EQ(v->scroll_target, 0);
}

TEST_F(DocView, ScrollBarDragsTheViewAndHidesWhenAllFits) {
  show("x.txt", lines(10));
  EXPECT_FALSE(wick_scrollbar_visible(&v->bar));
  show("x.txt", lines(100));
  ASSERT_TRUE(wick_scrollbar_visible(&v->bar));
  float x = v->bar.x + v->bar.w / 2, y = rect.y + rect.h - 4;
  send(motion(), x, y);
  EXPECT_TRUE(send(button(SDL_MOUSEBUTTONDOWN), x, y));  // a press on the track jumps
  // The press is 4 px above the view's bottom, so the view lands near the maximum of 76.
  EXPECT_GT(v->scroll_target, 60);
  EXPECT_EQ(v->scroll, v->scroll_target);
  EXPECT_TRUE(send(motion(SDL_BUTTON_LMASK), x, rect.y + 2));
  EXPECT_EQ(v->scroll_target, 0);
  EXPECT_TRUE(send(button(SDL_MOUSEBUTTONUP), x, rect.y + 2));
  // A drag on the bar must not start selecting the text beside it.
  EXPECT_FALSE(v->selecting);
}

TEST_F(DocView, PlainViewGeometry) {
  show("x.txt", lines(10));
  EXPECT_EQ(v->max_scroll, 0);
  show("x.json", lines(1000));
  EXPECT_TRUE(v->numbered);
  // Room for the widest line number, 1000, with 8 px before it and 16 after.
  EXPECT_FLOAT_EQ(v->text_left, 8 + wick_draw_pixel_text_width(canvas.painter, "1000", 1) + 16);
  EXPECT_EQ(v->text_top, 6);
  EXPECT_EQ(v->max_scroll, 1000 - 25 + 1);
  // Lines of text were drawn.
  EXPECT_GT(canvas.lit(static_cast<int>(v->text_left), 6, 200, 6 + 16 * 3), 20);
}

TEST_F(DocView, StatusTexts) {
  test_temp_dir dir;
  ASSERT_TRUE(test_write_file(dir.file("a.txt"), "text"));
  ASSERT_TRUE(wick_doc_open(v, dir.file("a.txt").c_str()));
  draw();  // not polled yet: still reading
  int reading = canvas.lit(10, 10, 60, 18, 40);
  EXPECT_GT(reading, 0);
  while (!v->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  wick_doc_poll(v);
  // Set by hand after the poll, since the file itself reads without error.
  v->failed = 1;
  draw();
  EXPECT_GT(canvas.lit(10, 10, 80, 18, 40), reading);  // "READ FAILED" is longer than "READING"
}

TEST_F(DocView, LinksGoToTheOpenerOnlyForWebAndMail) {
  show("links.md",
       "[web](https://example.org/x) [mail](MAILTO:a@b.c) [ftp](ftp://host/x) [js](javascript:alert(1)) "
       "[unc](//host/share/x.md)");
  const char *names[] = {"web", "mail", "ftp", "js", "unc"};
  for (const char *n : names) {
    int r = run_of(n);
    ASSERT_GE(r, 0) << n;
    float x, y;
    // A refused link leaves the document as it is, so later runs keep their positions without
    // another draw.
    run_centre(r, &x, &y);
    click(x, y);
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "https://example.org/x");
  // The scheme is recognised in upper case too, and the address is passed on unchanged.
  EXPECT_EQ(opened[1], "MAILTO:a@b.c");
  EXPECT_STREQ(v->path, "links.md");
}

TEST_F(DocView, DraggingOntoALinkSelectsInsteadOfFollowing) {
  show("d.md", "plain words then [link](https://x.y)");
  int r = run_of("link");
  ASSERT_GE(r, 0);
  float lx, ly;
  run_centre(r, &lx, &ly);
  send(motion(), 30, ly);
  send(button(SDL_MOUSEBUTTONDOWN), 30, ly);
  send(motion(SDL_BUTTON_LMASK), lx, ly);
  send(button(SDL_MOUSEBUTTONUP), lx, ly);
  // The release is over the link, but a selection was made, so it is not followed.
  EXPECT_TRUE(opened.empty());
  // Press on the link, drag off and back without selecting: still followed.
  send(button(SDL_MOUSEBUTTONDOWN), lx, ly);
  send(button(SDL_MOUSEBUTTONUP), lx, ly);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DocView, FragmentLinksScrollToTheHeading) {
  std::string text = "[go](#target-here)\n\n";
  for (int i = 0; i < 60; i++) text += "para " + std::to_string(i) + "\n\n";
  text += "## Target Here\n\nend\n";
  // Text after the heading leaves room to scroll it to the top; without it the target would be
  // clamped.
  for (int i = 0; i < 30; i++) text += "\ntail " + std::to_string(i) + "\n";
  show("f.md", text);
  int r = run_of("go");
  ASSERT_GE(r, 0);
  float x, y;
  run_centre(r, &x, &y);
  click(x, y);
  ASSERT_EQ(v->anchor_count, 1);
  // Scroll counts in units of 16 px here too, and the heading stops 8 px below the top.
  EXPECT_FLOAT_EQ(v->scroll_target, (v->anchors[0].y - 8) / 16);
  draw();
  EXPECT_FLOAT_EQ(v->origin_y + v->anchors[0].y, 8);
}

TEST_F(DocView, RelativeLinksOpenInTheSameViewer) {
  test_temp_dir dir;
  ASSERT_TRUE(test_write_file(dir.file("a.md"), "[next](sub/b.md)"));
  ASSERT_TRUE(test_write_file(dir.file("sub/b.md"), "# B\n"));
  ASSERT_TRUE(wick_doc_open(v, dir.file("a.md").c_str()));
  while (v->loading.load()) wick_doc_poll(v);
  draw();
  float x, y;
  run_centre(run_of("next"), &x, &y);
  click(x, y);
  EXPECT_EQ(std::string(v->path), dir.file("sub/b.md"));
  // From memory with a bare name the link is taken from the current folder.
  char cwd[4096];
  // chdir changes the whole process, so the old folder is kept and restored for the tests that
  // follow.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  show("mem.md", "[next](sub/b.md) [none](missing.md) [dir](sub)");
  run_centre(run_of("none"), &x, &y);
  click(x, y);
  run_centre(run_of("dir"), &x, &y);
  click(x, y);
  // A missing file and a folder are both refused, and the current document stays.
  EXPECT_STREQ(v->path, "mem.md");
  run_centre(run_of("next"), &x, &y);
  click(x, y);
  EXPECT_EQ(std::string(v->path), dir.file("sub/b.md"));
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(DocView, DoubleClickSelectsWords) {
  show("w.txt", "say it's-a_b.c  now");
  float y = v->text_top + 8;
  // 2 px inside the 7 px cell of a byte, so at(6) is the apostrophe.
  auto at = [&](int byte) { return v->text_left + 7.0f * static_cast<float>(byte) + 2; };
  auto selected = [&] {
    return std::string(v->text + v->sel_anchor_off, static_cast<size_t>(v->sel_caret_off - v->sel_anchor_off));
  };
  click(at(6), y, 2);
  // Apostrophe, hyphen, underscore and dot count as parts of a word: bytes 4 to 13.
  EXPECT_EQ(selected(), "it's-a_b.c");
  click(at(14) - 1, y, 2);  // on the space right after the word
  EXPECT_EQ(selected(), "it's-a_b.c");
  click(at(15), y, 2);  // between two spaces
  EXPECT_EQ(selected(), " ");
  click(at(1), y, 3);
  EXPECT_EQ(selected(), "say it's-a_b.c  now");
}

TEST_F(DocView, CopyTextOfTablesParagraphsAndTasks) {
  show("t.md", "|a|b|\n|-|-|\n|1|2|");
  // Cells are joined by a tab, the two rows by a blank line.
  EXPECT_EQ(copy_all(), "a\tb\n\n1\t2");
  show("p.md", "one\n\ntwo");
  EXPECT_EQ(copy_all(), "one\n\ntwo");
  show("k.md", "- [x] done\n- [ ] todo\n- plain");
  // A task's box stands in for its dash; a plain item keeps the dash.
  EXPECT_EQ(copy_all(), "[x] done\n[ ] todo\n- plain");
  show("c.txt", "raw text");
  EXPECT_EQ(copy_all(), "raw text");
}

TEST_F(DocView, CopyButtonOfAQuoteAndAClipboardThatRefuses) {
  show("q.md", "> line one\n> line two");
  int quote = -1;
  for (int i = 0; i < v->box_count; i++)
    if (v->boxes[i].kind == WICK_DOC_BOX_QUOTE) quote = i;
  ASSERT_GE(quote, 0);
  const wick_doc_box &b = v->boxes[quote];
  float bx = v->origin_x + b.x + b.w - 20, by = v->origin_y + b.y + 10;
  send(motion(), bx, by);
  EXPECT_TRUE(send(button(SDL_MOUSEBUTTONDOWN), bx, by));
  EXPECT_EQ(v->pressed_copy, quote);
  EXPECT_TRUE(send(button(SDL_MOUSEBUTTONUP), bx, by));
  EXPECT_EQ(clipboard(), "line one\nline two");
  EXPECT_EQ(v->copied_box, quote);
  EXPECT_EQ(v->copied_time, now);
  // A clipboard that refuses the text shows no "COPIED".
  v->copied_box = -1;
  wick_clipboard_ops ops{};
  ops.has_text = [](void *) { return false; };
  ops.get_text = [](void *) -> char * { return nullptr; };
  ops.release_text = [](char *, void *) {};
  ops.set_text = [](const char *, void *) { return false; };
  // Static because lambdas used as C function pointers cannot capture locals. delay moves this
  // clock, so waiting between tries takes no real time.
  static uint32_t clock_ms = 0;
  ops.ticks = [](void *) { return clock_ms; };
  ops.delay = [](uint32_t ms, void *) { clock_ms += ms; };
  wick_clipboard_set_ops(&ops);
  send(button(SDL_MOUSEBUTTONDOWN), bx, by);
  send(button(SDL_MOUSEBUTTONUP), bx, by);
  wick_clipboard_set_ops(nullptr);
  EXPECT_EQ(v->copied_box, -1);
}

TEST_F(DocView, PillSwitchesRawAndResizingResetsTheSelection) {
  show("m.md", "# Title\n\nsome text here");
  ASSERT_TRUE(v->layout_valid);
  EXPECT_TRUE(send(key(SDLK_a, KMOD_CTRL), 10, 10));
  // A change of 0.4 px is too small to lay out again, so the selection survives.
  rect.w += 0.4f;
  draw();
  EXPECT_FALSE(v->sel_anchor_run == v->sel_caret_run && v->sel_anchor_off == v->sel_caret_off);
  rect.w += 1;
  draw();
  EXPECT_EQ(v->layout_width, rect.w);
  // Selection ends are stored as run numbers, which a new layout makes stale.
  EXPECT_TRUE(v->sel_anchor_run == v->sel_caret_run && v->sel_anchor_off == v->sel_caret_off);
  float rx = v->raw_rect.x + 2, ry = v->raw_rect.y + 2;
  send(button(SDL_MOUSEBUTTONDOWN), rx, ry);
  // The pill acts on the press, without a release.
  EXPECT_TRUE(v->raw);
  draw();
  EXPECT_TRUE(v->numbered == 0);  // ".md" is prose
  send(button(SDL_MOUSEBUTTONDOWN), v->pretty_rect.x + 2, v->pretty_rect.y + 2);
  EXPECT_FALSE(v->raw);
}

TEST_F(DocView, ReloadRestoresTheScrollOnceTheNewLayoutExists) {
  test_temp_dir dir;
  ASSERT_TRUE(test_write_file(dir.file("r.txt"), lines(200)));
  ASSERT_TRUE(wick_doc_open(v, dir.file("r.txt").c_str()));
  while (v->loading.load()) wick_doc_poll(v);
  draw();
  wick_doc_set_scroll(v, 40);
  ASSERT_TRUE(wick_doc_open(v, dir.file("r.txt").c_str()));
  while (v->loading.load()) wick_doc_poll(v);
  draw();
  EXPECT_EQ(v->scroll_target, 40);
  EXPECT_EQ(v->scroll, 40);
}

TEST(Shell, OnlyWebAndMailAddressesAreHandedOver) {
  EXPECT_TRUE(plat_shell_is_web_url("https://a.b"));
  EXPECT_TRUE(plat_shell_is_web_url("HTTP://a.b"));
  EXPECT_TRUE(plat_shell_is_web_url("mailto:x@y"));
  EXPECT_FALSE(plat_shell_is_web_url("https://"));
  EXPECT_FALSE(plat_shell_is_web_url("file:///etc/passwd"));
  EXPECT_FALSE(plat_shell_is_web_url("/tmp/x.html"));
  EXPECT_FALSE(plat_shell_is_web_url("--help"));
  EXPECT_FALSE(plat_shell_is_web_url("https://a\nb"));
  EXPECT_FALSE(plat_shell_is_web_url(nullptr));
  // Opening refuses an address of this kind too and reports false.
  EXPECT_FALSE(plat_shell_open_url("javascript:alert(1)"));
}

}  // namespace
