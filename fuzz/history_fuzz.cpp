// The history loader on any file: at most 400 distinct whole addresses, and a visit recorded after
// loading is the newest one when the file is read again (whatever its last line held).
#include "app/app_state.h"
#include "app/history.h"
#include "fuzz_store.h"

#include <cstring>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string path = fuzz_store_dir().file("wickpane-history.jsonl");
  fuzz_store_write(path, data, size);
  app_private = false;
  history_set_path(path);
  history_load();
  FUZZ_CHECK(g_history && g_history_count >= 0 && g_history_count <= HISTORY_MAX, "a list out of bounds");
  std::set<std::string> seen;
  for (int i = 0; i < g_history_count; ++i) {
    const place_record &r = g_history[i];
    FUZZ_CHECK(memchr(r.url, 0, sizeof r.url) && memchr(r.title, 0, sizeof r.title) && memchr(r.time, 0, sizeof r.time),
               "a record that is not whole text");
    FUZZ_CHECK(r.url[0] && seen.insert(r.url).second, "an empty or repeated address");
  }
  history_add("https://fuzz.example/visit", "Visit");
  history_set_path(path);
  history_load();
  FUZZ_CHECK(g_history_count > 0 && std::strcmp(g_history[0].url, "https://fuzz.example/visit") == 0 &&
                 std::strcmp(g_history[0].title, "Visit") == 0,
             "the recorded visit is not the newest when read again");
  return 0;
}
