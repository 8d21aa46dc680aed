// The bookmarks loader on any file. A file taken whole writes back to the same list; a file not taken
// whole is never changed; a bookmark answered as kept is in the file when it is read again.
#include "app/bookmarks.h"
#include "fuzz_store.h"

#include <cstring>
#include <vector>

static std::vector<std::string> snapshot(void) {
  std::vector<std::string> out;
  for (int i = 0; i < g_bookmarks_count; ++i) {
    const place_record &r = g_bookmarks[i];
    FUZZ_CHECK(memchr(r.url, 0, sizeof r.url) && memchr(r.title, 0, sizeof r.title) && memchr(r.time, 0, sizeof r.time),
               "a record that is not whole text");
    out.push_back(std::string(r.url) + '\n' + r.title + '\n' + r.time);
  }
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string path = fuzz_store_dir().file("wickpane-bookmarks.json");
  std::string text = fuzz_store_write(path, data, size);
  bookmarks_set_path(path);
  bookmarks_load();
  FUZZ_CHECK(g_bookmarks && g_bookmarks_count >= 0 && g_bookmarks_count <= BOOKMARKS_MAX, "a list out of bounds");
  std::vector<std::string> first = snapshot();
  if (!bookmarks_writable()) {
    FUZZ_CHECK(bookmarks_change("https://fuzz.example/kept", "", true) == BOOKMARKS_READ_ONLY, "a read-only store changed");
    FUZZ_CHECK(test_read_file(path) == text, "a file not taken whole was changed");
    return 0;
  }
  FUZZ_CHECK(bookmarks_save(), "a writable store could not save");
  bookmarks_set_path(path);
  bookmarks_load();
  FUZZ_CHECK(snapshot() == first, "the saved list does not read back the same");
  bookmarks_result r = bookmarks_change("https://fuzz.example/kept", "Kept", true);
  bookmarks_set_path(path);
  bookmarks_load();
  if (r == BOOKMARKS_CHANGED) FUZZ_CHECK(bookmarks_find("https://fuzz.example/kept") >= 0, "a kept bookmark is not in the file");
  return 0;
}
