// A family folder of the test's own: XDG_CONFIG_HOME and HOME point into a temporary folder, and
// the favourites store starts fresh from it.
#pragma once
#include "kit/files/wick_places.h"
#include "platform/plat_paths.h"

#include "test_support.h"

#include <cstdlib>
#include <string>

struct places_fixture {
  test_temp_dir dir;
  std::string family;
  places_fixture() {
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    setenv("HOME", dir.file("home").c_str(), 1);
    test_write_file(dir.file("home/Music/.keep"), "");
    family = plat_family_dir();
    wick_places_reset();
  }
  ~places_fixture() { wick_places_reset(); }
  std::string file(const std::string &name) const { return family + "/" + name; }
};
