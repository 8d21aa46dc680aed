// The desktop's scale: the X resource database set on the test display with xrdb, then the GTK and
// Qt hints, with WICK_DPI over all of them.
#include "platform/plat_desktop_dpi.h"
#include "platform/plat_display.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(plat_desktop_dpi, reads_xft_dpi_from_resource_text) {
  struct {
    const char *text;
    float dpi;
  } cases[] = {
      {"Xft.dpi:\t144\n", 144},
      {"Xft.antialias:\t1\nXft.dpi: 192\nXft.hinting: 1\n", 192},
      {"*dpi: 120\n", 120},          // a wildcard entry reaches Xft too
      {"Xft.dpi: 5\n", 0},           // implausible
      {"Xft.dpi: many\n", 0},
      {"Xcursor.size: 24\n", 0},
      {"", 0},
  };
  for (auto &c : cases) EXPECT_FLOAT_EQ(plat_desktop_dpi_from_resources(c.text), c.dpi) << c.text;
}

// Keeps the display's resource database and the scale variables as they were.
struct desktop_dpi_x11 : ::testing::Test {
  test_temp_dir dir;
  std::string saved;
  bool had_resources = false;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) GTEST_SKIP() << "needs the x11 video driver";
    if (test_run_command("command -v xrdb").empty()) GTEST_SKIP() << "needs xrdb (x11-xserver-utils)";
    saved = test_run_command("xrdb -query");
    had_resources = !saved.empty();
    for (const char *v : {"WICK_DPI", "GDK_SCALE", "QT_SCALE_FACTOR"}) unsetenv(v);
  }
  void TearDown() override {
    if (had_resources) {
      test_write_file(dir.file("saved.xrdb"), saved);
      test_run_command("xrdb -nocpp -load " + dir.file("saved.xrdb"));
    } else if (!IsSkipped()) {
      test_run_command("xrdb -remove");
    }
    for (const char *v : {"WICK_DPI", "GDK_SCALE", "QT_SCALE_FACTOR"}) unsetenv(v);
    SDL_Quit();
  }

  void load(const std::string &text) {
    test_write_file(dir.file("db.xrdb"), text);
    test_run_command("xrdb -nocpp -load " + dir.file("db.xrdb"));
  }
};

TEST_F(desktop_dpi_x11, resource_database_then_hints_then_the_override) {
  load("Xft.dpi: 144\n");
  test_write_file(dir.file("more.xrdb"), "Xft.antialias: 1\n");
  test_run_command("xrdb -nocpp -merge " + dir.file("more.xrdb"));
  EXPECT_FLOAT_EQ(plat_display_dpi(0), 144);
  setenv("GDK_SCALE", "2", 1);
  EXPECT_FLOAT_EQ(plat_display_dpi(0), 144);  // the database comes first
  // The desktop changes its scale while the program runs.
  test_write_file(dir.file("more.xrdb"), "Xft.dpi: 120\n");
  test_run_command("xrdb -nocpp -merge " + dir.file("more.xrdb"));
  EXPECT_FLOAT_EQ(plat_display_dpi(0), 120);

  load("Xft.antialias: 1\n");
  EXPECT_FLOAT_EQ(plat_display_dpi(0), 192);  // GDK_SCALE=2
  setenv("GDK_SCALE", "0", 1);
  setenv("QT_SCALE_FACTOR", "1.5", 1);
  EXPECT_FLOAT_EQ(plat_display_dpi(0), 144);
  setenv("WICK_DPI", "96", 1);
  EXPECT_FLOAT_EQ(plat_display_dpi(0), 96);
  load("Xft.dpi: 192\n");
  EXPECT_FLOAT_EQ(plat_display_dpi(0), 96);  // the override stays over everything
}

}  // namespace
