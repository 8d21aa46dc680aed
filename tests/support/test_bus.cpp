/*
 * Starts a throwaway dbus-daemon and serves one object on it for a test. Starting the bus
 * publishes the daemon's address through DBUS_SESSION_BUS_ADDRESS, and the service reads that
 * variable from its own thread, so the bus has to be up first. The service thread registers the
 * object, asks for the name, reports the outcome and then runs its main loop until the destructor
 * stops it.
 */
#include "test_bus.h"

#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

bool test_private_bus::start() {
  std::string conf = dir.file("bus.conf");
  test_write_file(conf, "<busconfig><type>session</type><listen>unix:tmpdir=" + dir.path +
                            "</listen><auth>EXTERNAL</auth><policy context='default'><allow send_destination='*' "
                            "eavesdrop='true'/><allow eavesdrop='true'/><allow receive_sender='*'/>"
                            "<allow own='*'/></policy></busconfig>");
  std::string conf_arg = "--config-file=" + conf;
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  const char *argv[] = {"dbus-daemon", conf_arg.c_str(), "--nofork", "--print-address", nullptr};
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, (char **)argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's copy of the write end has to go, or the read loop below would never see end of
  // file when the daemon exits without printing an address.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(fds[0]);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return !address.empty();
}

test_private_bus::~test_private_bus() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool test_bus_service::start(const char *name, const char *object_path, const char *interface_xml,
                             GDBusInterfaceMethodCallFunc fn, void *user) {
  ctx = g_main_context_new();
  loop = g_main_loop_new(ctx, FALSE);
  std::mutex ready_mu;
  bool ready = false;
  std::string n = name, path = object_path, xml = interface_xml;
  th = std::thread([&, n, path, xml, fn, user] {
    // GLib delivers an object's method calls to the context that is the thread default at
    // registration, so this push comes before it.
    g_main_context_push_thread_default(ctx);
    GDBusConnection *bus = g_dbus_connection_new_for_address_sync(
        getenv("DBUS_SESSION_BUS_ADDRESS"),
        (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    GDBusInterfaceVTable vt = {fn, nullptr, nullptr, {}};
    if (bus && info) {
      g_dbus_connection_register_object(bus, path.c_str(), info->interfaces[0], &vt, user, nullptr, nullptr);
      // A reply code of 1 means this connection became the name's primary owner; a failed call
      // leaves code at 0 and so owned false.
      GVariant *r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", n.c_str(), 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      guint32 code = 0;
      if (r) {
        g_variant_get(r, "(u)", &code);
        g_variant_unref(r);
      }
      owned = code == 1;
    }
    {
      // start() reads owned after seeing ready under this mutex, and until then it cannot return
      // and end the life of the locals captured by reference.
      std::lock_guard<std::mutex> g(ready_mu);
      ready = true;
    }
    if (owned) g_main_loop_run(loop);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(ctx);
  });
  for (;;) {
    {
      std::lock_guard<std::mutex> g(ready_mu);
      if (ready) break;
    }
    usleep(10000);
  }
  return owned;
}

// The thread uses loop and ctx until it ends, so the join comes before both are released.
test_bus_service::~test_bus_service() {
  if (th.joinable()) {
    g_main_loop_quit(loop);
    th.join();
  }
  if (loop) g_main_loop_unref(loop);
  if (ctx) g_main_context_unref(ctx);
}
