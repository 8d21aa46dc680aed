/*
 * Holds the flags and address buffer that modules of this process share directly.
 */
#include "app/app_state.h"

#include <cstring>

bool app_running = false;
bool app_private = false;
bool app_fresh = false;
char app_url[4096] = "";
bool layout_dirty = false;
bool app_update_restart = false;

void app_set_url(const char *url) {
  if (!url) url = "";
  size_t n = std::strlen(url);
  if (n >= sizeof app_url) {
    // One byte stays for the terminator; a two-byte character starting at 4094 is dropped whole.
    n = sizeof app_url - 1;
    while (n > 0 && ((unsigned char)url[n] & 0xC0) == 0x80) --n;  // do not end in a cut character
  }
  std::memcpy(app_url, url, n);
  app_url[n] = 0;
}
