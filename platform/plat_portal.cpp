// The XDG desktop portal's FileChooser (org.freedesktop.portal.FileChooser.OpenFile) over the
// session bus, through GIO. Runs on the file chooser's worker thread, on a private connection and
// main context of its own, so nothing here touches the UI thread's state.
#include "platform/plat_file_pick.h"

#include <gio/gio.h>

#include <atomic>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char *kPortalPath = "/org/freedesktop/portal/desktop";
constexpr int kCallTimeoutMs = 30000;  // a portal starting on demand answers within this

struct response {
  bool got = false;
  guint32 code = 2;
  std::vector<std::string> files;
  GMainContext *ctx = nullptr;
};

void on_response(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *params,
                 gpointer user) {
  auto *r = (response *)user;
  if (r->got || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
  r->got = true;
  GVariant *results = nullptr;
  g_variant_get(params, "(u@a{sv})", &r->code, &results);
  GVariant *uris = results ? g_variant_lookup_value(results, "uris", G_VARIANT_TYPE_STRING_ARRAY) : nullptr;
  if (uris) {
    gsize n = 0;
    const gchar **list = g_variant_get_strv(uris, &n);
    for (gsize i = 0; i < n; ++i) {
      gchar *path = g_filename_from_uri(list[i], nullptr, nullptr);
      if (path) r->files.emplace_back(path);
      g_free(path);
    }
    g_free(list);
    g_variant_unref(uris);
  }
  if (results) g_variant_unref(results);
  g_main_context_wakeup(r->ctx);
}

// The portal's filters: a(sa(us)), 0 = glob, 1 = MIME type. One filter of everything accepted, then
// all files (a person may still pick another file, as in any browser).
GVariant *filters_of(const std::vector<std::string> &accept) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
  GVariantBuilder pats;
  g_variant_builder_init(&pats, G_VARIANT_TYPE("a(us)"));
  int n = 0;
  for (const std::string &a : accept) {
    if (a[0] == '.') g_variant_builder_add(&pats, "(us)", 0u, ("*" + a).c_str()), ++n;
    else if (a.find('/') != std::string::npos) g_variant_builder_add(&pats, "(us)", 1u, a.c_str()), ++n;
  }
  GVariant *accepted = g_variant_builder_end(&pats);
  if (n > 0) g_variant_builder_add(&list, "(s@a(us))", "Accepted files", accepted);
  else g_variant_unref(g_variant_ref_sink(accepted));
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("a(us)"));
  g_variant_builder_add(&all, "(us)", 0u, "*");
  g_variant_builder_add(&list, "(s@a(us))", "All files", g_variant_builder_end(&all));
  return g_variant_builder_end(&list);
}

// The request object's path the portal will use for this connection and token.
std::string request_path(GDBusConnection *bus, const std::string &token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without the ':'
  for (char &c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

}  // namespace

struct plat_portal_stop {
  GCancellable *cancel = g_cancellable_new();
};

plat_portal_stop *plat_portal_stop_new(void) { return new plat_portal_stop; }
void plat_portal_stop_fire(plat_portal_stop *s) { g_cancellable_cancel(s->cancel); }
void plat_portal_stop_free(plat_portal_stop *s) {
  if (!s) return;
  g_object_unref(s->cancel);
  delete s;
}

plat_file_pick_status plat_portal_choose(const plat_file_pick_request &req, plat_portal_stop *stop,
                                         std::vector<std::string> *files) {
  gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, stop->cancel, nullptr);
  if (!address) return PLAT_PICK_UNAVAILABLE;
  GDBusConnection *bus = g_dbus_connection_new_for_address_sync(
      address, (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, stop->cancel, nullptr);
  g_free(address);
  if (!bus) return PLAT_PICK_UNAVAILABLE;
  g_dbus_connection_set_exit_on_close(bus, FALSE);

  GMainContext *ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  static std::atomic<unsigned> counter{0};
  std::string token = "wick" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  std::string path = request_path(bus, token);
  response r;
  r.ctx = ctx;
  // Subscribed before the call, so an answer that comes at once is not missed.
  guint sub = g_dbus_connection_signal_subscribe(bus, kPortalName, "org.freedesktop.portal.Request", "Response",
                                                 path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &r, nullptr);

  GVariantBuilder opts;
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&opts, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (req.multiple) g_variant_builder_add(&opts, "{sv}", "multiple", g_variant_new_boolean(TRUE));
  if (req.folder) g_variant_builder_add(&opts, "{sv}", "directory", g_variant_new_boolean(TRUE));
  if (!req.accept.empty() && !req.folder) g_variant_builder_add(&opts, "{sv}", "filters", filters_of(req.accept));
  GError *err = nullptr;
  GVariant *handle = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, "org.freedesktop.portal.FileChooser", "OpenFile",
      g_variant_new("(ssa{sv})", "", req.title.c_str(), &opts), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, stop->cancel, &err);
  plat_file_pick_status status = PLAT_PICK_CANCELLED;
  if (!handle) {
    // No portal (no such name, no FileChooser on it): the fallbacks get their turn. A stop is a cancel.
    bool stopped = g_cancellable_is_cancelled(stop->cancel);
    status = stopped ? PLAT_PICK_CANCELLED : PLAT_PICK_UNAVAILABLE;
    g_clear_error(&err);
  } else {
    const gchar *actual = nullptr;
    g_variant_get(handle, "(&o)", &actual);
    if (path != actual) {
      // An older portal picks its own path: listen there instead.
      g_dbus_connection_signal_unsubscribe(bus, sub);
      path = actual;
      sub = g_dbus_connection_signal_subscribe(bus, kPortalName, "org.freedesktop.portal.Request", "Response",
                                               path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &r, nullptr);
    }
    g_variant_unref(handle);
    gulong hook = g_cancellable_connect(stop->cancel, G_CALLBACK(+[](GCancellable *, gpointer c) {
                                          g_main_context_wakeup((GMainContext *)c);
                                        }),
                                        ctx, nullptr);
    while (!r.got && !g_cancellable_is_cancelled(stop->cancel)) g_main_context_iteration(ctx, TRUE);
    g_cancellable_disconnect(stop->cancel, hook);
    if (!r.got) {
      // Stopped while open: the dialog is closed.
      GVariant *closed = g_dbus_connection_call_sync(bus, kPortalName, path.c_str(), "org.freedesktop.portal.Request",
                                                     "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                     nullptr);
      if (closed) g_variant_unref(closed);
    } else if (r.code == 0 && !r.files.empty()) {
      *files = r.files;
      status = PLAT_PICK_CHOSEN;
    }
  }
  g_dbus_connection_signal_unsubscribe(bus, sub);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  while (g_main_context_iteration(ctx, FALSE)) {
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  return status;
}
