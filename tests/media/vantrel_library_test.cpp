// The media window's library: its folder and favourite kept across closings, showing it over a
// playing video, and handing a take's span to the family's editor.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kit/files/wick_bar_grid.h"
#include "kit/files/wick_fav.h"
#include "kit/files/wick_list.h"
#include "kit/files/wick_takes.h"
#include "kit/ui/wick_menu.h"
#include "media/vantrel_internal.h"
#include "platform/plat_paths.h"
#include "test_support.h"

namespace {

struct library : ::testing::Test {
  test_temp_dir dir;
  vantrel_window *v = nullptr;
  double now = 100;
  static void SetUpTestSuite() {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_LoadLibrary(nullptr);  // kept loaded to the end, so its allocations stay named for the leak check
  }
  void SetUp() override {
    test_use_profile(dir);
    v = vantrel_create(nullptr);
    ASSERT_NE(v, nullptr);
  }
  void TearDown() override { vantrel_destroy(v); }
  void turns(int n) {
    for (int i = 0; i < n; i++) {
      SDL_PumpEvents();
      now += 0.016;
      vantrel_frame(v, now, 0.016f, true);
    }
  }
  // A fake editor that writes its arguments, one a line, to a file.
  std::string editor(const std::string &name) {
    std::string path = dir.file(name), out = dir.file(name + ".args");
    test_write_file(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + out + "'\n");
    chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(library, ReopensAtItsFolderAndFavouriteOnTheBrowseTab) {
  mkdir(dir.file("music").c_str(), 0700);
  mkdir(dir.file("music/set").c_str(), 0700);
  vantrel_set_open(v, true);
  turns(1);
  vantrel_set_library(v, true);
  turns(2);
  ASSERT_NE(v->library, nullptr);
  wick_list *list = wick_takes_folder_list(v->library);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(wick_list_set_root(list, dir.file("music/set").c_str()));
  wick_takes_show_favorites(v->library, false);
  vantrel_set_open(v, false);  // closing the window keeps the library's state in the record
  turns(1);
  EXPECT_EQ(v->library, nullptr);
  EXPECT_NE(v->library_state.find("music/set"), std::string::npos) << v->library_state;
  vantrel_set_open(v, true);
  turns(2);
  ASSERT_NE(v->library, nullptr);
  EXPECT_STREQ(wick_list_root(wick_takes_folder_list(v->library)), dir.file("music/set").c_str());
  EXPECT_FALSE(wick_takes_favorites_shown(v->library));
  wick_takes_view view;
  wick_takes_save_view(&view, v->library);
  EXPECT_EQ(view.tab, WICK_TAKES_BROWSE);
  vantrel_set_library(v, false);
  EXPECT_EQ(v->library, nullptr);
}

TEST_F(library, TheEditorIsFoundBesideOrByItsFirstLine) {
  std::string apps = plat_join(plat_family_dir(), "apps.ini");
  plat_make_dirs(plat_family_dir());
  std::string real = editor("strativo-real");
  struct { std::string ini; bool found; } cases[] = {
      {"wickpane=/x\nstrativo=" + real + "\n", true},
      {"strativo=" + dir.file("missing") + "\nstrativo=" + real + "\n", false},  // only the first line counts
      {"strativo=" + dir.file("music") + "\n", false},                           // a folder is not an editor
      {"", false},
  };
  for (auto &c : cases) {
    test_write_file(apps, c.ini);
    EXPECT_EQ(vantrel_find_strativo().empty(), !c.found) << c.ini;
    wick_take take{};
    std::snprintf(take.path, sizeof take.path, "%s", "/m/a.wav");
    wick_takes_bar_info bar{};
    bar.take = &take;
    wick_menu_item item[2];
    ASSERT_EQ(vantrel_bar_menu_fill(&bar, item, 2, v), 1);
    EXPECT_STREQ(item[0].label, "OPEN IN STRATIVO");
    EXPECT_EQ(item[0].id, 1000);
    EXPECT_EQ(item[0].disabled, !c.found);
    EXPECT_EQ(vantrel_bar_menu_fill(&bar, item, 0, v), 0);
    bar.take = nullptr;
    EXPECT_EQ(vantrel_bar_menu_fill(&bar, item, 2, v), 0);
  }
}

TEST_F(library, HandsTheSpanToTheEditorAsArguments) {
  std::string apps = plat_join(plat_family_dir(), "apps.ini");
  plat_make_dirs(plat_family_dir());
  std::string ed = editor("strativo");
  test_write_file(apps, "strativo=" + ed + "\n");
  wick_take take{};
  std::string path = dir.file("my take \"1\" $HOME.wav");
  std::snprintf(take.path, sizeof take.path, "%s", path.c_str());
  wick_takes_bar_info bar{};
  bar.take = &take;
  bar.start = 12.5;
  bar.length = 3.25;
  vantrel_bar_menu_act(1000, &bar, v);
  std::string args;
  for (int i = 0; i < 200 && (args = test_read_file(ed + ".args")).empty(); i++) SDL_Delay(10);
  EXPECT_EQ(args, "--open\n" + path + "\n--from\n12.500\n--len\n3.250\n");
  test_write_file(apps, "");
  vantrel_bar_menu_act(1000, &bar, v);  // not found: says so, starts nothing
  vantrel_bar_menu_act(7, &bar, v);     // another item: nothing
}

}  // namespace
