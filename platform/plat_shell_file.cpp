#include "platform/plat_shell.h"

#include <cstring>
#include <gio/gio.h>
#include <strings.h>
#include <sys/stat.h>

bool plat_shell_open_file(const char *path) {
  if (!path || !*path) return false;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111)) return false;
  size_t n = strlen(path);
  if (n >= 8 && strcasecmp(path + n - 8, ".desktop") == 0) return false;
  gchar *uri = g_filename_to_uri(path, nullptr, nullptr);
  if (!uri) return false;
  bool ok = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
  return ok;
}
