// Files opened from the library's FILES tab: media to the media window, anything else into the page
// through a file address; and the pure text pieces of the lists.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/host/webview.h"
#include "app/library.h"
#include "app/settings.h"
#include "media/vantrel.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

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

bool library_file_address(const char *path, char *out, size_t cap) {
  static const char kHex[] = "0123456789ABCDEF";
  if (cap) out[0] = 0;
  if (!path || path[0] != '/' || cap < 8) return false;
  // "file://" + "/home/..." gives the three slashes of an empty host; every byte outside the
  // unreserved set, a backslash included (a name character on Linux), is escaped.
  size_t len = std::snprintf(out, cap, "file://");
  for (const unsigned char *c = (const unsigned char *)path; *c; ++c) {
    bool keep = std::isalnum(*c) || std::strchr("/-.:_~", *c);
    size_t need = keep ? 1 : 3;
    if (len + need >= cap) {
      out[0] = 0;
      return false;
    }
    if (keep) {
      out[len++] = (char)*c;
    } else {
      out[len++] = '%';
      out[len++] = kHex[*c >> 4];
      out[len++] = kHex[*c & 15];
    }
  }
  out[len] = 0;
  return true;
}

bool library_file_picked(const char *path, void *) {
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
  std::time_t t = timegm(&utc);
  std::tm local{};
  const std::tm *shown = t != (std::time_t)-1 && localtime_r(&t, &local) ? &local : &utc;
  std::snprintf(out, cap, "%02d-%02d %02d:%02d  %s", shown->tm_mon + 1, shown->tm_mday, shown->tm_hour,
                shown->tm_min, address);
}
