// D-Bus for tests: a private session bus, and a service object on it answering method calls.
#pragma once
#include "test_support.h"

#include <gio/gio.h>
#include <string>
#include <sys/types.h>
#include <thread>

// dbus-daemon started for the test, its address in DBUS_SESSION_BUS_ADDRESS (unset again at the end).
// No service folders, so nothing is started on demand.
struct test_private_bus {
  test_temp_dir dir;
  pid_t pid = -1;
  std::string address;
  bool start();
  ~test_private_bus();
};

// One object with one interface under a well-known name, served on a thread of its own over a
// connection of its own to the session bus (not the process's shared one).
struct test_bus_service {
  GMainContext *ctx = nullptr;
  GMainLoop *loop = nullptr;
  std::thread th;
  bool owned = false;
  // True once the name is owned; calls then reach fn on the service's thread.
  bool start(const char *name, const char *object_path, const char *interface_xml, GDBusInterfaceMethodCallFunc fn,
             void *user);
  ~test_bus_service();
};
