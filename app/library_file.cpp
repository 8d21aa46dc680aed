// Files opened from the library's FILES tab: media to the media window, anything else into the page
// through a file address; and the pure text pieces of the lists.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/host/webview.h"
#include "app/library.h"
#include "platform/plat_paths.h"
#include "app/settings.h"
#include "media/vantrel.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

// Compares endings without regard to case. Something must come before the ending: "a.MP3" counts,
// a bare ".mp3" does not.
bool library_is_media_path(const char *path) {
  static const char *const kEndings[] = {".mp3", ".wav", ".flac", ".m4a", ".aif",  ".aiff", ".aac", ".ogg",
                                         ".opus", ".mp4", ".mov", ".mkv", ".webm", ".m4v", ".avi"};
  size_t n = std::strlen(path);
  for (const char *e : kEndings) {
    size_t k = std::strlen(e);
    if (n > k && strcasecmp(path + n - k, e) == 0) return true;
  }
  return false;
}

// On failure out is an empty string, provided cap is not 0. The size test leaves room for the
// terminator: a cap of 2048 takes at most 2047 characters. A null path fails too.
bool library_file_address(const char *path, char *out, size_t cap) {
  if (cap) out[0] = 0;
  std::string uri = path ? plat_file_uri(path) : "";
  if (uri.empty() || uri.size() >= cap) return false;
  std::memcpy(out, uri.c_str(), uri.size() + 1);
  return true;
}

bool library_file_picked(const char *path, void *) {
  // Without a media window, or with the setting off, media files go to the page like other files.
  if (g_app.media && g_settings.vantrel_media && library_is_media_path(path)) {
    if (!vantrel_is_open(g_app.media)) vantrel_set_open(g_app.media, true);
    vantrel_open_media(g_app.media, path);
    return true;
  }
  char address[2048];
  if (!library_file_address(path, address, sizeof address)) {
    // Opening a shorter, different path would show the wrong file: say so instead.
    const wick_color *pal = wick_theme_palette();
    wick_notice_show(&g_library.notice, "CAN'T OPEN THIS FILE", "ITS PATH IS TOO LONG", &pal[1], &pal[7],
                     g_loop.now);
    // The notice has dealt with the pick, so a failure also reports true.
    return true;
  }
  webview_navigate(address);
  return true;
}

const char *library_shown_address(const char *url) {
  const char *s = std::strstr(url, "://");
  s = s ? s + 3 : url;
  if (strncasecmp(s, "www.", 4) == 0) s += 4;
  return s;
}

void library_visit_line(const char *time, const char *address, char *out, size_t cap) {
  int y, mo, d, h, mi, se;
  // A time that does not give six numbers is left out, and the address stands alone.
  if (std::sscanf(time, "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &se) != 6) {
    std::snprintf(out, cap, "%s", address);
    return;
  }
  std::tm utc{};
  utc.tm_year = y - 1900;
  utc.tm_mon = mo - 1;
  utc.tm_mday = d;
  utc.tm_hour = h;
  utc.tm_min = mi;
  utc.tm_sec = se;
  // The stored time is read as UTC and shown in local time: 14:07 becomes 16:07 two hours east of
  // UTC. If the conversion fails, the UTC values are shown.
  std::time_t t = timegm(&utc);
  std::tm local{};
  const std::tm *shown = t != (std::time_t)-1 && localtime_r(&t, &local) ? &local : &utc;
  std::snprintf(out, cap, "%02d-%02d %02d:%02d  %s", shown->tm_mon + 1, shown->tm_mday, shown->tm_hour,
                shown->tm_min, address);
}
