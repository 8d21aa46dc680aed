// A page's file input gets its files from the desktop's chooser: a fake portal on a private
// session bus, then the zenity fallback (a stub script on PATH), then a notice when neither is
// there. Real Chromium, pages on 127.0.0.1, a real dbus-daemon.
#include "platform/plat_file_pick.h"
#include "test_bus.h"
#include "test_webview.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// Arguments are declared in the order on_call relies on: two strings, then the options at index 2,
// with the request's object path as the reply.
const char *const kPortalXml =
    "<node><interface name='org.freedesktop.portal.FileChooser'>"
    "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method></interface></node>";

// The desktop portal's FileChooser as a desktop would answer it: every OpenFile is answered on
// its request object with the files the test set (or a cancel when there are none).
struct fake_portal {
  std::vector<std::string> answer;
  // Guards seen, which on_call appends to and calls() copies out.
  std::mutex mu;
  std::vector<std::string> seen;  // the options of each call, printed
  test_bus_service service;

  static void on_call(GDBusConnection *bus, const gchar *sender, const gchar *, const gchar *, const gchar *,
                      GVariant *params, GDBusMethodInvocation *inv, gpointer user) {
    auto *self = (fake_portal *)user;
    GVariant *opts = g_variant_get_child_value(params, 2);
    // Stays "t" when the options carry no handle_token. Otherwise the lookup points it into opts,
    // so the path has to be built before opts is released.
    const gchar *token = "t";
    g_variant_lookup(opts, "handle_token", "&s", &token);
    gchar *printed = g_variant_print(opts, FALSE);
    {
      std::lock_guard<std::mutex> g(self->mu);
      self->seen.push_back(printed);
    }
    g_free(printed);
    // The request path holds the caller's unique name without its colon and with dots as
    // underscores: ":1.42" with token "t" ends in "1_42/t".
    std::string s = sender + 1;
    for (char &c : s)
      if (c == '.') c = '_';
    std::string path = std::string("/org/freedesktop/portal/desktop/request/") + s + "/" + token;
    g_variant_unref(opts);
    // The method reply goes out before the signal, so the caller has the request's path before the
    // Response on it arrives.
    g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", path.c_str()));
    GVariantBuilder uris;
    // The array type is given up front so that an empty answer still ends as a valid empty list.
    g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string &f : self->answer) {
      gchar *u = g_filename_to_uri(f.c_str(), nullptr, nullptr);
      g_variant_builder_add(&uris, "s", u);
      g_free(u);
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
    // The signal is addressed to the caller alone. Its code is 0 when there are files and 1 for a
    // cancel, which is how the portal interface tells the two apart.
    g_dbus_connection_emit_signal(bus, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", self->answer.empty() ? 1u : 0u,
                                                g_variant_builder_end(&results)),
                                  nullptr);
  }

  bool start() {
    return service.start("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", kPortalXml, on_call,
                         this);
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(mu);
    return seen;
  }
};

struct chooser_fixture : webview_host_fixture {
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  void TearDown() override {
    webview_host_fixture::TearDown();
    // PATH belongs to the whole process, so later tests would otherwise search this test's
    // folders.
    setenv("PATH", old_path.c_str(), 1);
  }
  // PATH with only what the engine needs, and a folder of the test's own programs first.
  std::string stub_dir() {
    std::string bin = dir.file("bin");
    // Called again in the same test, mkdir fails because the folder exists; the result is ignored
    // and the path is still right.
    mkdir(bin.c_str(), 0700);
    return bin;
  }
  void path_without_dialogs() {
    // The engine has to be looked up before PATH is replaced below. The command's output ends in a
    // newline, which would spoil the link's target.
    std::string engine = test_run_command("command -v chromium");
    while (!engine.empty() && engine.back() == '\n') engine.pop_back();
    ASSERT_FALSE(engine.empty());
    std::string keep = dir.file("keep");
    mkdir(keep.c_str(), 0700);
    // A folder with this single link lets the engine be found without also exposing a zenity or
    // kdialog installed beside it.
    ASSERT_EQ(symlink(engine.c_str(), (keep + "/chromium").c_str()), 0);
    setenv("PATH", (stub_dir() + ":" + keep).c_str(), 1);
  }
  void upload_page() {
    http.route_html("/up", "<!doctype html><title>Up</title><style>body{margin:0}</style>"
                           "<input type=file id=f accept='.txt, image/*' multiple "
                           "style='position:absolute;left:0;top:0;width:200px;height:40px'>"
                           "<script>window.changes=0;f.onchange=()=>changes++</script>");
    // Callers set up the bus, the portal or the PATH before this call.
    start();
    WEBVIEW_LOAD(http.url("/up"));
  }
  void click_input() {
    // With no body margin, the input covers 200 by 40 pixels from the corner, so this point lies
    // inside it.
    test_webview_click(60, 20);
  }
  std::string chosen_names() {
    // Waits for changes to leave 0. A test that picks a second time has to set it back to 0 first,
    // or this returns at once with the earlier files.
    pump_until([&] { return eval("changes") != "0"; }, 30);
    return eval("Array.from(f.files).map(x=>x.name+':'+x.size).join(',')");
  }
};

TEST(plat_file_pick, accept_lists_become_filters_and_odd_entries_are_dropped) {
  // Entries are trimmed and lowercased, so " .TXT" gives ".txt". The empty entry, "--help", "*.x"
  // and "a b" are dropped.
  EXPECT_EQ(plat_file_pick_accept_list(" .TXT, image/*,,  --help, *.x, a b, application/pdf"),
            (std::vector<std::string>{".txt", "image/*", "application/pdf"}));
  EXPECT_EQ(plat_file_pick_globs({".txt", "image/png"}), (std::vector<std::string>{"*.txt", "*.png"}));
  // An unknown type would hide files the page takes: no name filter at all.
  EXPECT_TRUE(plat_file_pick_globs({".txt", "application/x-unknown"}).empty());
}

TEST(plat_file_pick, a_chooser_left_open_is_closed_when_the_job_is_freed) {
  test_temp_dir dir;
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  // Names a socket that does not exist, so no portal can be reached and the picker has to use the
  // zenity stub on PATH.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), 1);
  std::string started = dir.file("started");
  // exec keeps the shell's process id, so the number written to the file is that of the sleeping
  // process itself.
  test_write_file(dir.file("zenity"), "#!/bin/sh\necho $$ > '" + started + "'\nexec sleep 600\n");
  chmod(dir.file("zenity").c_str(), 0700);
  setenv("PATH", (dir.path + ":/usr/bin:/bin").c_str(), 1);
  plat_file_pick *job = plat_file_pick_start(plat_file_pick_request{}, 0);
  std::string pid;
  // Waits up to about 10 seconds; an empty read means the stub has not written its id yet.
  for (int i = 0; i < 1000 && pid.empty(); ++i) {
    usleep(10000);
    pid = test_read_file(started);
  }
  // PATH has to last until the stub has started, and is put back before the assertion so that a
  // failure does not leave it changed.
  setenv("PATH", old_path.c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(plat_file_pick_poll(job, nullptr), PLAT_PICK_RUNNING);
  plat_file_pick_free(job);  // returns: the dialog was ended
  // Signal 0 only tests whether the process exists. A zombie would still count, so the child must
  // have been reaped as well as ended.
  EXPECT_NE(kill(atoi(pid.c_str()), 0), 0);
}

TEST_F(chooser_fixture, a_file_input_gets_the_portal_answer) {
  test_private_bus bus;
  ASSERT_TRUE(bus.start()) << "dbus-daemon";
  fake_portal portal;
  std::string a = dir.file("one.txt"), b = dir.file("two.txt");
  test_write_file(a, "hello");
  test_write_file(b, "hi");
  portal.answer = {a, b};
  ASSERT_TRUE(portal.start());
  upload_page();
  click_input();
  // The sizes are the bytes written above, 5 and 2, and the outer quotes are part of what eval
  // returns for a string.
  EXPECT_EQ(chosen_names(), "\"one.txt:5,two.txt:2\"");
  auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("'multiple': <true>"), std::string::npos) << calls[0];
  // Inside a variant only an array's first element is printed with its type, as "(uint32 0, ...",
  // so this search starts at the 0. Kind 0 is a name pattern and kind 1 a MIME type.
  EXPECT_NE(calls[0].find("0, '*.txt')"), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find("(1, 'image/*')"), std::string::npos) << calls[0];
  // Cancelled: the input keeps what it had.
  portal.answer.clear();
  click_input();
  // A cancel fires no change event, so the second portal call is what can be waited for.
  ASSERT_TRUE(pump_until([&] { return portal.calls().size() == 2; }, 30));
  EXPECT_EQ(eval("f.files.length"), "2");
}

TEST_F(chooser_fixture, without_a_portal_zenity_or_kdialog_chooses_and_without_them_a_notice_says_so) {
  test_private_bus bus;  // a bus with no portal on it
  ASSERT_TRUE(bus.start()) << "dbus-daemon";
  path_without_dialogs();
  std::string file = dir.file("pic.png");
  test_write_file(file, "png!");
  std::string args = dir.file("zenity-args");
  std::string stub = stub_dir() + "/zenity";
  // Prints its arguments one to a line into a file, then the chosen path on standard output, as
  // zenity does.
  test_write_file(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + "'\nprintf '%s\\n' '" + file + "'\n");
  chmod(stub.c_str(), 0700);
  upload_page();
  click_input();
  EXPECT_EQ(chosen_names(), "\"pic.png:4\"");
  std::string argv = test_read_file(args);
  EXPECT_NE(argv.find("--file-selection\n"), std::string::npos) << argv;
  EXPECT_NE(argv.find("--multiple\n"), std::string::npos) << argv;
  EXPECT_NE(argv.find("--file-filter=Accepted files | *.txt *.png"), std::string::npos) << argv;

  // kdialog when zenity is missing: one path a line.
  unlink(stub.c_str());
  std::string kstub = stub_dir() + "/kdialog", second = dir.file("doc.txt");
  test_write_file(second, "kd");
  test_write_file(kstub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + "'\nprintf '%s\\n%s\\n' '" + file + "' '" + second +
                             "'\n");
  chmod(kstub.c_str(), 0700);
  // chosen_names would otherwise see the count left by the zenity pick.
  eval("changes=0");
  click_input();
  EXPECT_EQ(chosen_names(), "\"pic.png:4,doc.txt:2\"");
  argv = test_read_file(args);
  // The start folder "." comes before the filter, because kdialog takes both by position.
  EXPECT_NE(argv.find("--getopenfilename\n.\n*.txt *.png"), std::string::npos) << argv;
  EXPECT_NE(argv.find("--multiple\n--separate-output\n"), std::string::npos) << argv;

  // Neither dialog program is left on PATH now, and the bus has no portal.
  unlink(kstub.c_str());
  click_input();
  webview_event ev{};
  ASSERT_TRUE(test_webview_wait_event(WEBVIEW_EVENT_NOTICE, &ev));
  EXPECT_STREQ(ev.text, "NO FILE CHOOSER\nINSTALL A DESKTOP PORTAL, ZENITY OR KDIALOG");
}

TEST_F(chooser_fixture, a_folder_input_gets_the_folder_files) {
  test_private_bus bus;
  ASSERT_TRUE(bus.start()) << "dbus-daemon";
  fake_portal portal;
  std::string folder = dir.file("album");
  mkdir(folder.c_str(), 0700);
  test_write_file(folder + "/a.txt", "aaa");
  portal.answer = {folder};
  ASSERT_TRUE(portal.start());
  http.route_html("/dir", "<!doctype html><style>body{margin:0}</style>"
                          "<input type=file id=f webkitdirectory style='position:absolute;left:0;top:0;width:200px;height:40px'>"
                          "<script>window.changes=0;f.onchange=()=>changes++</script>");
  start();
  WEBVIEW_LOAD(http.url("/dir"));
  click_input();
  // The call has to be recorded before calls()[0] is read, since the list is empty until then.
  ASSERT_TRUE(pump_until([&] { return !portal.calls().empty(); }, 30));
  EXPECT_NE(portal.calls()[0].find("'directory': <true>"), std::string::npos) << portal.calls()[0];
  EXPECT_EQ(chosen_names(), "\"a.txt:3\"");
  // The folder's own name stays in the relative path, although the portal answered with the folder
  // and not with the file.
  EXPECT_EQ(eval("f.files[0].webkitRelativePath"), "\"album/a.txt\"");
}

}  // namespace
