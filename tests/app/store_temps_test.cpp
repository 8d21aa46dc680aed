/*
 * Builds a throwaway family folder holding three aged temporaries, an equally aged store and a
 * newly written temporary, then runs the cleaner once and checks its count and what is left on
 * disk. A file goes when it has both a temporary's name and an old modification time.
 */
#include "app/store_temps.h"

#include "app/session.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

// The leftovers of interrupted writes in the family's folders go at start-up; the stores stay.
TEST(StoreTemps, OldLeftoversOfTheFamilyFoldersGo) {
  test_temp_dir t;
  setenv("XDG_CONFIG_HOME", t.path.c_str(), 1);
  std::string family = plat_family_dir();
  std::string files[] = {plat_join(family, "wickpane-bookmarks.json.tmp-42-7"),
                         plat_join(family, "wickpane-windows/9.win.tmp-42-8"),
                         plat_join(family, "wickpane-imprints/example.com.css.tmp-42-9")};
  std::string store = plat_join(family, "wickpane-bookmarks.json");
  // Second 1000000000 falls in September 2001, far older than a write in progress. The store gets
  // the same age below, so its name is what spares it, while the fresh temporary keeps its real
  // time and is spared by age.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const std::string &f : files) {
    ASSERT_TRUE(test_write_file(f, "half"));
    utimensat(AT_FDCWD, f.c_str(), old, 0);
  }
  ASSERT_TRUE(test_write_file(store, "[\n]\n"));
  utimensat(AT_FDCWD, store.c_str(), old, 0);
  std::string fresh = plat_join(family, "wickpane-history.jsonl.tmp-43-1");  // another window writing now
  ASSERT_TRUE(test_write_file(fresh, "new"));
  EXPECT_EQ(store_temps_clean(), 3);
  for (const std::string &f : files) EXPECT_FALSE(plat_file_exists(f)) << f;
  EXPECT_TRUE(plat_file_exists(store));
  EXPECT_TRUE(plat_file_exists(fresh));
  unsetenv("XDG_CONFIG_HOME");
}
