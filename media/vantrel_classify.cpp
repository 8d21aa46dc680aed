// What a path or URL names, by its text alone: the extension lists, the URL test, the title.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "kit/audio/wick_decode.h"
#include "media/vantrel_internal.h"

// Every word has a space on both sides, the first and last included, because ext_in searches for
// the extension with its spaces. Without them "mp" would match "mp4".
const char *const VANTREL_VIDEO_EXTS = " mp4 mkv mov avi webm wmv m4v flv mpg mpeg ts m2ts ogv 3gp ";
const char *const VANTREL_AUDIO_AS_VIDEO_EXTS = " ogg opus oga ape wv dsf ";

static bool is_sep(char c) { return c == '/' || c == '\\'; }

const char *vantrel_file_name(const char *path) {
  const char *name = path;
  for (const char *p = path; *p; p++)
    if (is_sep(*p)) name = p + 1;
  return name;
}

// The extension of text[0..len) after its last dot, when no folder separator follows the dot.
static bool ext_of(const char *text, size_t len, char *out, size_t cap) {
  const char *dot = nullptr;
  for (size_t i = 0; i < len; i++) {
    if (text[i] == '.') dot = text + i;
    else if (is_sep(text[i])) dot = nullptr;
  }
  if (!dot) return false;
  size_t n = 0;
  for (const char *p = dot + 1; p < text + len && n < 10 && n + 1 < cap; p++)
    out[n++] = (char)std::tolower((unsigned char)*p);
  out[n] = 0;
  return n > 0;
}

static bool ext_in(const char *ext, const char *list) {
  // ext_of gives at most 10 characters, so the two spaces and the terminator still fit.
  char key[16];
  std::snprintf(key, sizeof key, " %s ", ext);
  return std::strstr(list, key) != nullptr;
}

bool vantrel_ext_in_list(const char *path, const char *list) {
  char ext[12];
  if (!path || !list || !ext_of(path, std::strlen(path), ext, sizeof ext)) return false;
  return ext_in(ext, list);
}

bool vantrel_is_url(const char *path) {
  return path && (strncasecmp(path, "http://", 7) == 0 || strncasecmp(path, "https://", 8) == 0);
}

// After "://": the host's length and the last segment (between the last '/' and the first '?' or '#').
static void split_url(const char *path, const char **host, size_t *host_len, const char **seg, size_t *seg_len) {
  const char *rest = std::strstr(path, "://");
  rest = rest ? rest + 3 : path;
  size_t end = std::strcspn(rest, "?#");
  size_t h = std::strcspn(rest, "/?#");
  *host = rest;
  *host_len = h;
  const char *last = rest + h;
  for (const char *p = rest + h; p < rest + end; p++)
    if (*p == '/') last = p + 1;
  *seg = last;
  *seg_len = last < rest + end ? (size_t)(rest + end - last) : 0;
}

void vantrel_make_title(const char *path, char *out, size_t cap) {
  if (!cap) return;
  out[0] = 0;
  if (!path) return;
  if (!vantrel_is_url(path)) {
    std::snprintf(out, cap, "%s", vantrel_file_name(path));
    return;
  }
  const char *host, *seg;
  size_t host_len, seg_len;
  split_url(path, &host, &host_len, &seg, &seg_len);
  if (seg_len) std::snprintf(out, cap, "%.*s  \xC2\xB7  %.*s", (int)host_len, host, (int)seg_len, seg);
  else std::snprintf(out, cap, "%.*s", (int)host_len, host);
}

int vantrel_classify_name(const char *path) {
  if (!path || !*path) return VANTREL_NONE;
  if (vantrel_is_url(path)) {
    const char *host, *seg;
    size_t host_len, seg_len;
    split_url(path, &host, &host_len, &seg, &seg_len);
    char ext[12];
    bool has_path = seg > host + host_len;  // a '/' after the host
    if (has_path && ext_of(seg, seg_len, ext, sizeof ext) && ext_in(ext, VANTREL_VIDEO_EXTS)) return VANTREL_VIDEO;
    return VANTREL_STREAM;
  }
  // The order decides: an extension from the second list goes to the video player only when
  // wick_audio_is_supported has turned the file down.
  if (vantrel_ext_in_list(path, VANTREL_VIDEO_EXTS)) return VANTREL_VIDEO;
  if (wick_audio_is_supported(path)) return VANTREL_AUDIO;
  if (vantrel_ext_in_list(path, VANTREL_AUDIO_AS_VIDEO_EXTS)) return VANTREL_VIDEO;
  return VANTREL_NONE;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = (char)std::tolower((unsigned char)c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Use out only after true; a refusal can come when part of the path is already written.
bool vantrel_file_url_path(const char *url, char *out, size_t cap) {
  if (!cap) return false;
  out[0] = 0;
  if (!url || strncasecmp(url, "file://", 7) != 0) return false;
  const char *p = url + 7;
  if (strncasecmp(p, "localhost/", 10) == 0) p += 9;
  if (*p != '/') return false;  // another host's file is not ours to open
  size_t n = 0;
  for (; *p && *p != '?' && *p != '#'; p++) {
    char c = *p;
    if (c == '%') {
      // The second digit is read only when the first is valid, so a '%' at the end of the string
      // is not read past. "%41" gives 4 * 16 + 1 = 65, an 'A'; "%00" is refused because it would
      // end the path early.
      int hi = hex_value(p[1]), lo = hi < 0 ? -1 : hex_value(p[2]);
      if (lo < 0 || (hi == 0 && lo == 0)) return false;
      c = (char)(hi * 16 + lo);
      p += 2;
    }
    if (n + 1 >= cap) return false;  // never cut: a cut path names another file
    out[n++] = c;
  }
  out[n] = 0;
  return true;
}
