// The BROWSE view of the takes browser: its menus and commands, what activating a file does, and the
// file operations in a temporary tree with the trash of a private data folder (checked by gio).
#include "kit/files/wick_fav.h"
#include "kit/files/wick_notes.h"
#include "kit/files/wick_places.h"
#include "kit/files/wick_takes_files.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/draw/wick_hit.h"
#include "tests/kit/draw/soft_canvas.h"
#include "tests/kit/files/places_fixture.h"

#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A BROWSE panel rooted at a small tree, drawn into 320 x 400 on a software canvas, with the trash
// and the family folder in the test's own folder.
struct browse {
  places_fixture places;
  std::string root, data;
  wick_takes *t = nullptr;
  soft_canvas canvas{320, 400};
  wick_rect rect{0, 0, 320, 400};
  double now = 100;
  std::vector<std::string> opened;
  // What the open hook returns: true means it took the file, false leaves the browser to deal with
  // the file itself.
  bool hook_answer = true;
  browse() {
    data = places.dir.file("data");
    // The browser and the gio call in trash_list must both see this folder, or the trash checks
    // would look in the user's own trash.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    root = places.dir.file("root");
    // Each file holds only the letter x, so song.wav is audio by its name alone; the tests go by
    // paths and rows, not by sound.
    for (const char *f : {"Kit/kick.wav", "Kit/snare.wav", "Kit/.annotations", "notes.txt", "song.wav", "run.sh"})
      test_write_file(root + "/" + f, "x");
    t = wick_takes_create();
    wick_takes_set_browse_only(t, true);
    wick_takes_set_no_animation(t, true);
    wick_list_set_root(wick_takes_folder_list(t), root.c_str());
    // The lambda captures nothing, so it can be passed as a plain function pointer; the fixture
    // travels as the user pointer and must stay at one address while t lives.
    wick_takes_on_open_file(
        t,
        [](const char *path, void *u) {
          browse *b = static_cast<browse *>(u);
          b->opened.push_back(path);
          return b->hook_answer;
        },
        this);
    // The click helpers read the rects kept in t->panel, so the panel is drawn before a test sends
    // its first click.
    frame();
    frame();
  }
  ~browse() { wick_takes_destroy(t); }
  wick_list *list() { return wick_takes_folder_list(t); }
  // One step of 20 ms: the tick comes first, then the drawing between the hit begin and end calls.
  // Events use the same clock, so time never runs backwards for the browser.
  void frame() {
    now += 0.02;
    wick_takes_tick(t, now, 0.02f);
    wick_hit_begin(320, 400, 0, true);
    wick_draw_begin(canvas.painter, 0, 0, 1);
    wick_takes_draw(canvas.painter, nullptr, t, &rect, nullptr, nullptr, now);
    wick_draw_end(canvas.painter);
    wick_hit_end();
  }
  // Returns -1 for a name that is not listed, and row_y(-1) is the middle of the \"..\" row, so a
  // wrong name clicks the parent row rather than missing the list. An index is good only until the
  // list is scanned again.
  int row_of(const std::string &name) {
    for (int i = 0; i < wick_list_count(list()); ++i)
      if (wick_list_row_at(list(), i)->name == name) return i;
    return -1;
  }
  float list_x() { return t->panel.folder_list_rect.x + 60; }
  // Rows are 26 units high and \"..\" takes the first one, so row 0 is the second line. Row 2 is
  // clicked at 26 * 3 + 13 = 91 below the top of the list. This holds only while the list is not
  // scrolled.
  float row_y(int i) { return t->panel.folder_list_rect.y + 26.0f * (float)(i + 1) + 13; }
  // Sends the press alone, with no release. The position goes in as arguments and the fields in
  // the event stay zero. The result says whether the browser took the click.
  bool right_click(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.clicks = 1;
    return wick_takes_handle_event(t, &e, x, y, nullptr, now);
  }
  // A closed menu gives an empty list. A disabled item gets \" (off)\" after its label, so one
  // comparison checks the labels, their order and their state.
  std::vector<std::string> menu() {
    std::vector<std::string> out;
    if (!wick_menu_is_open(&t->menu)) return out;
    for (int i = 0; i < t->menu.count; ++i)
      out.push_back(std::string(t->menu.items[i].label) + (t->menu.items[i].disabled ? " (off)" : ""));
    return out;
  }
  // Puts the menu back to its starting state without choosing an item, so no command runs.
  void close_menu() { wick_menu_init(&t->menu); }
  // gvfs serves trash:// to gio; a private session bus starts it for the one call.
  std::string trash_list() {
    // Errors are thrown away, so if gio or the bus fails there is no path in the text, and the
    // checks that look for one fail instead of passing by accident.
    return test_run_command("XDG_DATA_HOME='" + data + "' dbus-run-session -- gio trash --list 2>/dev/null");
  }
};

}  // namespace

TEST(wick_takes_browse, menus_of_rows_the_background_the_parent_row_and_favourites) {
  browse b;
  using list = std::vector<std::string>;
  // The click is taken, yet no menu opens: the parent row offers no commands.
  EXPECT_TRUE(b.right_click(b.list_x(), b.t->panel.folder_list_rect.y + 13));  // ".."
  EXPECT_EQ(b.menu(), list{});

  // \"..\" and the four entries end 130 units below the top of the list, so a click at 390 is on
  // the background. The target is already the root, so MAKE ROOT is off, and DELETE is not
  // offered.
  EXPECT_TRUE(b.right_click(b.list_x(), 390));  // below the rows: the root
  EXPECT_EQ(b.menu(), (list{"OPEN", "FAVORITE", "MAKE ROOT (off)", "SHOW IN SERELUNE (off)", "SHOW IN FOLDER",
                            "COPY PATH"}));
  EXPECT_EQ(std::string(b.t->panel.browse_menu_target), b.root);
  b.close_menu();

  // Set through the places functions and not the menu, so the label has to follow the stored
  // favourites to read UNFAVORITE.
  ASSERT_TRUE(wick_places_toggle_favorite((b.root + "/Kit").c_str()));
  EXPECT_TRUE(b.right_click(b.list_x(), b.row_y(b.row_of("Kit"))));
  EXPECT_EQ(b.menu(), (list{"OPEN", "UNFAVORITE", "MAKE ROOT", "SHOW IN SERELUNE (off)", "SHOW IN FOLDER",
                            "COPY PATH", "DELETE..."}));
  EXPECT_EQ(b.list()->marked_path, b.root + "/Kit");
  b.close_menu();

  EXPECT_TRUE(b.right_click(b.list_x(), b.row_y(b.row_of("notes.txt"))));
  EXPECT_EQ(b.menu(), (list{"OPEN", "SHOW IN SERELUNE (off)", "SHOW IN FOLDER", "COPY PATH", "DELETE..."}));
  EXPECT_EQ(wick_list_selected(b.list()), b.row_of("notes.txt"));
  b.close_menu();

  // The favourites column: its own four rows, always UNFAVORITE.
  b.frame();
  int kit = wick_places_find_favorite((b.root + "/Kit").c_str());
  ASSERT_GE(kit, 0);
  // The column has 8 units above its first row and rows of 26, so favourite 0 is clicked 8 + 13 =
  // 21 below the top.
  EXPECT_TRUE(b.right_click(20, b.t->panel.fav_rect.y + 8 + 26.0f * (float)kit + 13));
  EXPECT_EQ(b.menu(), (list{"OPEN", "SHOW IN SERELUNE (off)", "COPY PATH", "UNFAVORITE"}));
  // Commands carry no path: they act on the target of the last right click. Opening the favourite
  // changes the root of the list, and UNFAVORITE must still find the same target afterwards.
  wick_takes_browse_command(b.t, WICK_BROWSE_FAV_OPEN);
  EXPECT_EQ(std::string(wick_list_root(b.list())), b.root + "/Kit");
  wick_takes_browse_command(b.t, WICK_BROWSE_UNFAVORITE);
  EXPECT_LT(wick_places_find_favorite((b.root + "/Kit").c_str()), 0);
}

TEST(wick_takes_browse, keys_b_hides_the_column_and_f_favourites_the_folder_or_else_the_root) {
  browse b;
  auto key = [&](SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return wick_takes_handle_event(b.t, &e, 200, 200, nullptr, b.now);
  };
  wick_list_select(b.list(), b.row_of("notes.txt"));
  EXPECT_TRUE(key(SDLK_f));
  EXPECT_GE(wick_places_find_favorite(b.root.c_str()), 0);  // a file row: the root
  wick_list_select(b.list(), b.row_of("Kit"));
  EXPECT_TRUE(key(SDLK_f));
  EXPECT_GE(wick_places_find_favorite((b.root + "/Kit").c_str()), 0);
  EXPECT_TRUE(key(SDLK_b));
  // The rects change only when the panel is drawn, so a frame is needed before the widths are
  // read.
  b.frame();
  EXPECT_EQ(b.t->panel.fav_rect.w, 0);
  EXPECT_EQ(b.t->panel.folder_list_rect.w, 320);
}

TEST(wick_takes_browse, activating_hands_files_to_the_opener_and_never_runs_one) {
  browse b;
  wick_list_activate(b.list(), b.row_of("song.wav"));  // no voice here: the opener plays it elsewhere
  wick_list_activate(b.list(), b.row_of("notes.txt"));
  EXPECT_EQ(b.opened, (std::vector<std::string>{b.root + "/song.wav", b.root + "/notes.txt"}));

  // The opener declines: the desktop would be asked, but a script is refused first.
  b.hook_answer = false;
  // If the script ever ran, it would leave a file named \"ran\" in the root, and the stat below
  // looks for it.
  test_write_file(b.root + "/run.sh", "#!/bin/sh\ntouch '" + b.root + "/ran'\n");
  // The execute bit makes it a file that really could run, so the refusal is put to the test.
  chmod((b.root + "/run.sh").c_str(), 0755);
  wick_list_activate(b.list(), b.row_of("run.sh"));
  EXPECT_STREQ(b.t->panel.toast, "THIS FILE WOULD RUN: NOT OPENED");
  struct stat st;
  EXPECT_NE(stat((b.root + "/ran").c_str(), &st), 0);
}

TEST(wick_takes_browse, deleting_asks_by_kind_and_a_vanished_target_does_nothing) {
  browse b;
  b.right_click(b.list_x(), b.row_y(b.row_of("Kit")));
  wick_takes_browse_command(b.t, WICK_BROWSE_DELETE);
  EXPECT_TRUE(wick_ask_is_open(&b.t->panel.ask));
  EXPECT_STREQ(b.t->panel.ask.text, "DELETE Kit AND EVERYTHING IN IT?");
  // Closed through its flag without an answer, so nothing is deleted and the later steps find the
  // tree whole.
  b.t->panel.ask.open = false;
  b.close_menu();
  b.right_click(b.list_x(), b.row_y(b.row_of("notes.txt")));
  wick_takes_browse_command(b.t, WICK_BROWSE_DELETE);
  EXPECT_STREQ(b.t->panel.ask.text, "DELETE notes.txt?");
  b.t->panel.ask.open = false;
  b.close_menu();
  // A long name is cut to 63 bytes, never inside a character.
  std::string long_name = std::string(62, 'a') + "\xc3\xa9.txt";
  test_write_file(b.root + "/" + long_name, "x");
  // The file was made outside the browser, so the list must be scanned again before row_of can
  // find it.
  wick_list_refresh(b.list());
  b.frame();
  b.right_click(b.list_x(), b.row_y(b.row_of(long_name)));
  wick_takes_browse_command(b.t, WICK_BROWSE_DELETE);
  // The 62 letters take 62 bytes and the accented one two more, so byte 63 would be half a
  // character. The cut falls back to 62, and the extension is lost with the rest.
  EXPECT_EQ(std::string(b.t->panel.ask.text), "DELETE " + std::string(62, 'a') + "?");
  b.t->panel.ask.open = false;
  b.close_menu();
  b.right_click(b.list_x(), b.row_y(b.row_of("song.wav")));
  // The file goes after the menu has its target but before the command runs, so the command has to
  // look at the disk again and not trust the click.
  std::remove((b.root + "/song.wav").c_str());
  wick_takes_browse_command(b.t, WICK_BROWSE_DELETE);
  EXPECT_FALSE(wick_ask_is_open(&b.t->panel.ask));
}

TEST(wick_takes_browse, recycling_a_folder_trashes_it_drops_its_takes_and_rescans) {
  browse b;
  std::string kick = b.root + "/Kit/kick.wav", song = b.root + "/song.wav";
  ASSERT_TRUE(wick_takes_add_file(b.t, kick.c_str(), false));
  // A take outside the folder, to show that only the takes under the recycled path are dropped.
  ASSERT_TRUE(wick_takes_add_file(b.t, song.c_str(), false));
  // Written straight into the field, since no voice plays here: it makes a take inside the folder
  // the current one.
  snprintf(b.t->current_path, sizeof b.t->current_path, "%s", kick.c_str());
  ASSERT_TRUE(wick_takes_recycle_path(b.t, (b.root + "/Kit").c_str()));
  EXPECT_EQ(b.t->current_path[0], 0);  // stopped
  EXPECT_LT(wick_takes_find(b.t, kick.c_str()), 0);
  EXPECT_GE(wick_takes_find(b.t, song.c_str()), 0);
  // The test asks for no refresh, so the recycling itself must have scanned the list again.
  EXPECT_LT(b.row_of("Kit"), 0);
  EXPECT_NE(b.trash_list().find(b.root + "/Kit"), std::string::npos) << b.trash_list();
  EXPECT_FALSE(wick_takes_recycle_path(b.t, (b.root + "/Kit").c_str()));  // gone: nothing
}

TEST(wick_takes_browse, a_card_delete_goes_to_the_trash_with_its_note_and_reports_a_refusal) {
  browse b;
  std::string song = b.root + "/song.wav";
  char msg[96];
  // The note puts an entry for song.wav in .annotations, which the delete has to take out again.
  ASSERT_TRUE(wick_notes_set(song.c_str(), "keeper", nullptr, msg, sizeof msg)) << msg;
  ASSERT_TRUE(wick_takes_add_file(b.t, song.c_str(), false));
  ASSERT_TRUE(wick_takes_delete_take(b.t, wick_takes_find(b.t, song.c_str())));
  EXPECT_LT(wick_takes_find(b.t, song.c_str()), 0);
  EXPECT_NE(b.trash_list().find(song), std::string::npos);
  EXPECT_EQ(test_read_file(b.root + "/.annotations").find("song.wav"), std::string::npos);

  // A trash that cannot be made refuses: the card stays and the toast says so.
  std::string kick = b.root + "/Kit/kick.wav";
  ASSERT_TRUE(wick_takes_add_file(b.t, kick.c_str(), false));
  // With a plain file where the trash folder belongs, no folder can be made under it. This refuses
  // even root, which taking away permissions would not.
  test_run_command("rm -rf '" + b.data + "/Trash' && touch '" + b.data + "/Trash'");
  EXPECT_FALSE(wick_takes_delete_take(b.t, wick_takes_find(b.t, kick.c_str())));
  EXPECT_GE(wick_takes_find(b.t, kick.c_str()), 0);
  EXPECT_STREQ(b.t->panel.toast, "THE RECYCLE BIN REFUSED IT");
  struct stat st;
  // The refused file must still be on disk, not just in the list of takes.
  EXPECT_EQ(stat(kick.c_str(), &st), 0);
}

TEST(wick_takes_browse, the_sibling_browser_gets_each_path_as_one_argument) {
  using args = std::vector<std::string>;
  struct row {
    const char *root;
    // Null and an empty string both mean no selection, and --select is then left out.
    const char *select;
    bool ok;
    args argv;
  };
  // Too long to be accepted: it is refused as a root and as a selection, not cut short. The rows
  // keep pointers into this string, so it must outlive them.
  std::string long_path = "/" + std::string(5000, 'a');
  // Spaces and quotes pass through unescaped because each element is one whole argument, with no
  // shell to split it. A slash at the end of the root is kept.
  const row rows[] = {
      {"/", nullptr, true, {"/x/serelune", "--root", "/"}},
      {"/m/Drums/", "/m/Drums/a b.wav", true, {"/x/serelune", "--root", "/m/Drums/", "--select", "/m/Drums/a b.wav"}},
      {"/m/\"q\" x", "", true, {"/x/serelune", "--root", "/m/\"q\" x"}},
      {"relative", nullptr, false, {}},
      {"", nullptr, false, {}},
      {long_path.c_str(), nullptr, false, {}},
      {"/m", long_path.c_str(), false, {}},
  };
  for (const row &r : rows) {
    args got;
    EXPECT_EQ(wick_takes_serelune_args("/x/serelune", r.root, r.select, &got), r.ok) << r.root;
    // After a refusal only the return value counts; what is left in the list is not checked.
    if (r.ok) {
      EXPECT_EQ(got, r.argv);
    }
  }
  struct root_row {
    const char *path;
    bool folder;
    const char *root;
  };
  // A file gives its parent and a folder gives itself without the last slash, while \"/\" stays as
  // it is. A bare name comes back unchanged, and as a relative path it would be refused as a root
  // above.
  const root_row roots[] = {
      {"/m/Drums/kick.wav", false, "/m/Drums"}, {"/kick.wav", false, "/"}, {"/m/Drums/", true, "/m/Drums"},
      {"/", true, "/"},                         {"kick.wav", false, "kick.wav"},
  };
  for (const root_row &r : roots) {
    char out[64];
    wick_takes_serelune_root(r.path, r.folder, out, sizeof out);
    EXPECT_STREQ(out, r.root) << r.path;
  }
}

TEST(wick_takes_browse, picking_audio_waits_to_preview_and_picking_anything_else_drops_the_wait) {
  browse b;
  // No frame is drawn between the picks, so the wait cannot run out and the field shows just what
  // each selection did.
  wick_list_select(b.list(), b.row_of("song.wav"));
  EXPECT_EQ(std::string(b.t->pending_preview), b.root + "/song.wav");
  wick_list_select(b.list(), b.row_of("Kit"));
  EXPECT_EQ(b.t->pending_preview[0], 0);
  // Set again first, so that the text file has a waiting preview of its own to drop.
  wick_list_select(b.list(), b.row_of("song.wav"));
  wick_list_select(b.list(), b.row_of("notes.txt"));
  EXPECT_EQ(b.t->pending_preview[0], 0);
}
