// Showing an item in the file manager: the FileManager1 call a file manager answers, on a private
// bus with a stand-in file manager that records what it was asked to show.
#include "platform/plat_shell.h"

#include "test_bus.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// ShowItems has no out argument, so its reply is empty, and its signature must match the
// "(^a&s&s)" read in on_call.
const char *const kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// Records each URI in arrival order. The mutex covers both on_call's writes and calls()' copy, so
// a test can read the list while the service is still able to add to it.
struct fake_file_manager {
  std::mutex mu;
  std::vector<std::string> shown;
  test_bus_service service;
  static void on_call(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                      GVariant *params, GDBusMethodInvocation *inv, gpointer user) {
    auto *self = (fake_file_manager *)user;
    if (g_strcmp0(method, "ShowItems") == 0) {
      const gchar **uris = nullptr;
      const gchar *startup = nullptr;
      // This format allocates only the array; the strings still belong to params. Hence the copy
      // into std::string and a g_free of the array alone, not g_strfreev.
      g_variant_get(params, "(^a&s&s)", &uris, &startup);
      std::lock_guard<std::mutex> g(self->mu);
      for (const gchar **u = uris; u && *u; ++u) self->shown.push_back(*u);
      g_free(uris);
    }
    // Every method gets an empty reply, since a caller waiting for one would otherwise block until
    // its timeout.
    g_dbus_method_invocation_return_value(inv, nullptr);
  }
  bool start() {
    return service.start("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", kFileManagerXml, on_call,
                         this);
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(mu);
    return shown;
  }
};

}  // namespace

TEST(plat_shell_show_in_folder, asks_the_file_manager_to_show_the_item_itself) {
  test_private_bus bus;
  ASSERT_TRUE(bus.start()) << "dbus-daemon";
  fake_file_manager fm;
  ASSERT_TRUE(fm.start());
  test_temp_dir dir;
  // The space, quotes and # must be escaped in a URI: an unescaped # would begin a fragment and
  // cut the name short.
  ASSERT_TRUE(test_write_file(dir.file("a \"b\" #1.wav"), "x"));
  ASSERT_TRUE(plat_shell_show_in_folder(dir.file("a \"b\" #1.wav").c_str()));
  ASSERT_TRUE(plat_shell_show_in_folder((dir.path + "/").c_str()));  // a folder, trailing separator
  gchar *file_uri = g_filename_to_uri(dir.file("a \"b\" #1.wav").c_str(), nullptr, nullptr);
  gchar *dir_uri = g_filename_to_uri(dir.path.c_str(), nullptr, nullptr);
  EXPECT_EQ(fm.calls(), (std::vector<std::string>{file_uri, dir_uri}));
  g_free(file_uri);
  g_free(dir_uri);
  EXPECT_FALSE(plat_shell_show_in_folder(dir.file("missing.wav").c_str()));
  EXPECT_FALSE(plat_shell_show_in_folder("relative.wav"));
  // Still two: both refusals happened without a ShowItems call.
  EXPECT_EQ(fm.calls().size(), 2u);
}
