/*
 * Hands one path to GIO's trash and reports a failure as text.
 */
#include "platform/plat_trash.h"

#include <gio/gio.h>

bool plat_trash(const std::string &path, std::string *why) {
  GFile *file = g_file_new_for_path(path.c_str());
  GError *err = nullptr;
  bool ok = g_file_trash(file, nullptr, &err);
  // On success *why keeps its old value.
  if (!ok && why) *why = err && err->message ? err->message : "trash failed";
  if (err) g_error_free(err);
  g_object_unref(file);
  return ok;
}
