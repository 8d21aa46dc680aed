#include "platform/plat_shell.h"

#include <gio/gio.h>
#include <string>
#include <sys/stat.h>

namespace {

bool launch_uri_of(const std::string &path) {
  gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return false;
  bool ok = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
  return ok;
}

// The file manager's own "show this item" call, with a short timeout so a hung service costs little.
bool show_items(const std::string &path) {
  gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return false;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool ok = false;
  if (bus) {
    const gchar *uris[] = {uri, nullptr};
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    ok = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_object_unref(bus);
  }
  g_free(uri);
  return ok;
}

}  // namespace

bool plat_shell_show_in_folder(const char *path) {
  if (!path || path[0] != '/') return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return false;
  if (show_items(p)) return true;
  // No file manager answers the call: open the folder that holds the item (a folder opens itself
  // when it is the root).
  size_t slash = p.rfind('/');
  std::string folder = slash == 0 ? "/" : p.substr(0, slash);
  return launch_uri_of(folder);
}
