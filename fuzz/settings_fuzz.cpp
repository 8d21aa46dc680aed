// The settings reader on any file: every value within its range, a home page that is never empty or
// carries control bytes, and what is written reads back the same.
#include "app/settings.h"
#include "fuzz_store.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void check_ranges(const app_settings &s) {
  FUZZ_CHECK(memchr(s.home, 0, sizeof s.home) && s.home[0], "an empty home page");
  // The check above has found a terminator inside the array, so this loop cannot run past it. The
  // cast lets UTF-8 bytes through: as signed chars they would be negative and fail the test
  // against 32.
  for (const char *p = s.home; *p; ++p) FUZZ_CHECK((unsigned char)*p >= 32 && *p != 127, "a control byte in the home page");
  FUZZ_CHECK(s.on_start == 0 || s.on_start == 1, "start.with out of range");
  FUZZ_CHECK(s.search >= 0 && s.search <= 3, "search.engine out of range");
  FUZZ_CHECK(std::isfinite(s.reveal) && s.reveal >= 1 && s.reveal <= 40, "bar.reveal out of range");
  FUZZ_CHECK(s.trackers >= 0 && s.trackers <= 3, "privacy.trackers out of range");
  for (uint8_t f : {s.esc_bar, s.kit_cursor, s.vantrel_media, s.zelk_start, s.mcp, s.ms_checks, s.send_crashes,
                    s.bg_calls, s.blocklist, s.imprints, s.updates, s.passwords, s.fiz_voice})
    FUZZ_CHECK(f <= 1, "a switch that is neither on nor off");
}

// The file keeps the reveal in whole pixels.
static std::string whole_px(float v) {
  // Rounding both sides the same way makes 12.4 before writing equal to 12 after it, since both
  // become "12".
  char t[32];
  std::snprintf(t, sizeof t, "%.0f", (double)v);
  return t;
}

// Compares field by field, because a memcmp of the structs would also see padding and whatever
// lies behind the home page's terminator.
static bool same(const app_settings &a, const app_settings &b) {
  return !std::strcmp(a.home, b.home) && a.on_start == b.on_start && a.search == b.search &&
         whole_px(a.reveal) == whole_px(b.reveal) && a.esc_bar == b.esc_bar && a.kit_cursor == b.kit_cursor &&
         a.vantrel_media == b.vantrel_media && a.zelk_start == b.zelk_start && a.mcp == b.mcp &&
         a.ms_checks == b.ms_checks && a.trackers == b.trackers && a.send_crashes == b.send_crashes &&
         a.bg_calls == b.bg_calls && a.blocklist == b.blocklist && a.imprints == b.imprints && a.updates == b.updates &&
         a.passwords == b.passwords && a.fiz_voice == b.fiz_voice;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The static initialiser runs once per process, and the variable has to be set before
  // settings_init for the set-up to see the fuzz folder.
  static bool ready = [] {
    setenv("XDG_CONFIG_HOME", fuzz_store_dir().path.c_str(), 1);
    settings_init();
    return true;
  }();
  (void)ready;
  if (size > 1 << 16) return 0;
  fuzz_store_write(settings_path(), data, size);
  // g_settings outlives each input, so without this reset a value read from the previous file
  // could pass for one of this file.
  settings_defaults();
  settings_read();
  check_ranges(g_settings);
  app_settings read = g_settings;
  FUZZ_CHECK(settings_write(), "the settings cannot be written");
  // Resetting again keeps the first read's values from hiding a setting that the writer left out.
  settings_defaults();
  settings_read();
  FUZZ_CHECK(same(read, g_settings), "what was written does not read back the same");
  return 0;
}
