/*
 * Decides whether a path could be run rather than shown, and launches the default application only
 * when it could not. The checks go from cheap to costly: file mode, name, first bytes, then GIO's
 * content type. Whatever cannot be examined counts as runnable, so doubt ends in refusal.
 */
#include "platform/plat_shell.h"

#include <cstdio>
#include <cstring>
#include <gio/gio.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Content types whose default handler may run the file rather than show it.
const char *const kRunnable[] = {
    "application/x-executable", "application/x-sharedlib",   "application/x-pie-executable",
    "application/x-shellscript", "application/x-desktop",    "application/x-ms-dos-executable",
    "application/x-msdownload", "application/x-msi",         "application/vnd.microsoft.portable-executable",
    "application/x-java-archive", "application/vnd.appimage", "application/x-iso9660-appimage",
    "text/x-python",            "text/x-python3",            "application/x-perl",
    "application/x-ruby",       "application/x-php",         "application/x-csh",
};

}  // namespace

bool plat_shell_may_run(const char *path) {
  if (!path || !*path) return true;
  struct stat st;
  // stat follows symbolic links, so the target's type and mode are judged; one execute bit for
  // owner, group or others is enough.
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111)) return true;
  size_t n = strlen(path);
  // The length test keeps path + n - 8 from pointing before the string.
  if (n >= 8 && strcasecmp(path + n - 8, ".desktop") == 0) return true;
  unsigned char head[256];
  size_t got = 0;
  if (FILE *f = std::fopen(path, "rb")) {
    got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
  } else {
    return true;  // unreadable here: nothing to judge it by
  }
  if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
  if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
  gchar *type = g_content_type_guess(path, head, got, nullptr);
  bool runnable = false;
  for (const char *t : kRunnable) {
    gchar *known = g_content_type_from_mime_type(t);
    // g_content_type_is_a also accepts subtypes, so a type derived from a listed one is caught
    // without its own entry.
    if (type && known && g_content_type_is_a(type, known)) runnable = true;
    g_free(known);
  }
  g_free(type);
  return runnable;
}

bool plat_shell_open_file(const char *path) {
  if (plat_shell_may_run(path)) return false;
  gchar *uri = g_filename_to_uri(path, nullptr, nullptr);
  if (!uri) return false;
  bool ok = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
  return ok;
}
