/*
 * Checks an address's scheme and bytes, then starts xdg-open with it as a separate argument, so no
 * shell parses it.
 */
#include "platform/plat_shell.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_process.h"

namespace {

bool starts_nocase(const char *s, const char *prefix) {
  for (; *prefix; s++, prefix++) {
    char c = *s;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // A shorter s stops here, as its terminating zero matches no prefix character.
    if (c != *prefix) return false;
  }
  return true;
}

}  // namespace

bool plat_shell_is_web_url(const char *url) {
  if (!url) return false;
  // The number is the prefix length: a bare "mailto:" is 7 characters long, not more than 7, and
  // is refused.
  size_t scheme = starts_nocase(url, "http://") ? 7 : starts_nocase(url, "https://") ? 8 : starts_nocase(url, "mailto:") ? 7 : 0;
  if (!scheme || strlen(url) <= scheme) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; p++)
    if (*p < 0x20 || *p == 0x7F) return false;
  return true;
}

bool plat_shell_open_url(const char *url) {
  if (!plat_shell_is_web_url(url)) return false;
  // The scheme check above keeps the argument from ever reading as an option of xdg-open.
  return plat_spawn({"xdg-open", url}) > 0;
}
