// The control service against liblo, a real OSC implementation: a liblo server as the peer that
// asks (ping, describe, state.set, state.get) and oscdump listening to the push and announcements.
#include "ctl_fixture.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <lo/lo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace {

struct lo_peer {
  lo_server server = nullptr;
  lo_address target = nullptr;
  std::vector<osc_message> got;

  static int on_message(const char *path, const char *types, lo_arg **argv, int argc, lo_message, void *user) {
    osc_message m;
    m.address = path;
    m.tags = std::string(",") + types;
    for (int i = 0; i < argc; i++) {
      // NOTE: liblo's lo_arg pointers are only 4-byte aligned: read the bytes, not the union.
      const char *raw = (const char *)argv[i];
      char b[64];
      int32_t iv;
      float fv;
      switch (types[i]) {
        case 's': m.args.push_back(raw); continue;
        case 'i': memcpy(&iv, raw, 4); snprintf(b, sizeof b, "%d", iv); break;
        case 'f': memcpy(&fv, raw, 4); snprintf(b, sizeof b, "%g", fv); break;
        default: snprintf(b, sizeof b, "?"); break;
      }
      m.args.push_back(b);
    }
    static_cast<lo_peer *>(user)->got.push_back(m);
    return 0;
  }
  explicit lo_peer(int port) {
    server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
    lo_server_add_method(server, nullptr, nullptr, on_message, this);
    target = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  }
  ~lo_peer() {
    lo_address_free(target);
    lo_server_free(server);
  }
  void drain() {
    while (lo_server_recv_noblock(server, 0) > 0) {
    }
  }
  int count(const std::string &a) const {
    int c = 0;
    for (const osc_message &m : got) c += m.address == a;
    return c;
  }
};

// oscdump on a port, its lines read as they come.
struct oscdump {
  pid_t pid = -1;
  int out = -1;
  std::string text;
  explicit oscdump(int port) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(p[1], 1);
      close(p[0]);
      close(p[1]);
      execlp("oscdump", "oscdump", "-L", std::to_string(port).c_str(), (char *)nullptr);
      _exit(127);
    }
    close(p[1]);
    out = p[0];
    fcntl(out, F_SETFL, O_NONBLOCK);
  }
  ~oscdump() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  void read_more() {
    char b[4096];
    ssize_t n;
    while ((n = read(out, b, sizeof b)) > 0) text.append(b, (size_t)n);
  }
  bool has(const std::string &s) {
    read_more();
    return text.find(s) != std::string::npos;
  }
};

bool port_bound(int port) {
  std::string t = test_read_file("/proc/net/udp");
  char pat[16];
  snprintf(pat, sizeof pat, ":%04X ", port);
  return t.find(pat) != std::string::npos;
}

struct Liblo : CtlFixture {
  void SetUp() override {
    if (system("command -v oscdump >/dev/null 2>&1") != 0) GTEST_SKIP() << "liblo-tools (oscdump) is not installed";
    CtlFixture::SetUp();
  }
  // Points the push at ports where oscdump listens instead of the fixture's sockets.
  void use_dump_ports(int fb, int ann, int lis) {
    ctl->feedback_port = fb;
    ctl->announce_port = ann;
    ctl->listener_port = lis;
  }
};

TEST_F(Liblo, PeerAsksAndGetsAnswers) {
  lo_peer peer(ctl->port);
  lo_send_from(peer.target, peer.server, LO_TT_IMMEDIATE, "/wickpane/ping", "");
  ASSERT_TRUE(until([&] { peer.drain(); return peer.count(addr("pong")) == 1; }));
  EXPECT_EQ(peer.got[0].args, std::vector<std::string>{"1.0.6"});

  lo_send_from(peer.target, peer.server, LO_TT_IMMEDIATE, "/quillmar/wickpane/s/bar.reveal", "i", 12);
  lo_send_from(peer.target, peer.server, LO_TT_IMMEDIATE, "/s/bar.escape", "s", "off");
  lo_send_from(peer.target, peer.server, LO_TT_IMMEDIATE, "/s/bar.reveal", "");
  ASSERT_TRUE(until([&] { peer.drain(); return peer.count(addr("ack")) == 3; }));
  EXPECT_EQ(reveal, 12.0f);
  EXPECT_EQ(escape, 0);
  EXPECT_EQ(peer.got.back().args[0], "state.get");
  EXPECT_EQ(peer.got.back().args[1], R"({"ok":true,"key":"bar.reveal","value":12.0})");

  lo_send_from(peer.target, peer.server, LO_TT_IMMEDIATE, "/describe", "");
  ASSERT_TRUE(until([&] { peer.drain(); return peer.count(addr("describe/end")) == 1; }));
  EXPECT_EQ(peer.count(addr("describe/route")), 10);  // 8 built-ins and the state keys a and b

  // A bundle from liblo: its first message counts.
  lo_bundle b = lo_bundle_new(LO_TT_IMMEDIATE);
  lo_message m = lo_message_new();
  lo_bundle_add_message(b, "/ping", m);
  lo_send_bundle_from(peer.target, peer.server, b);
  lo_bundle_free_recursive(b);
  ASSERT_TRUE(until([&] { peer.drain(); return peer.count(addr("pong")) == 2; }));
}

TEST_F(Liblo, OscdumpHearsTheStatePushAndAnnouncements) {
  int fb = free_udp_port(), ann = free_udp_port(), lis = free_udp_port();
  oscdump state_dump(fb), announce_dump(ann), listener_dump(lis);
  ASSERT_TRUE(until([&] { return port_bound(fb) && port_bound(ann) && port_bound(lis); }));
  // Re-open so the announcement and the first publication go out now, to oscdump's ports.
  wick_ctl_tick(ctl.get(), now, false, false);
  use_dump_ports(fb, ann, lis);
  state = R"({"url":"","title":"","reveal":5,"bar":true,"engine":"DUCKDUCKGO"})";
  ASSERT_TRUE(until([&] { return state_dump.has(R"(/quillmar/wickpane/state s "{"url":"")"); }));
  ASSERT_TRUE(until([&] { return announce_dump.has("/quillmar/wickpane/announce si \"1.0.6\" " + std::to_string(ctl->port)); }));
  ASSERT_TRUE(until([&] { return listener_dump.has("/quillmar/wickpane/s/engine s \"DUCKDUCKGO\""); }));
  EXPECT_TRUE(listener_dump.has("/quillmar/wickpane/announce si"));
  EXPECT_TRUE(listener_dump.has("/quillmar/wickpane/s/reveal f 5.000000"));
  EXPECT_TRUE(listener_dump.has("/quillmar/wickpane/s/bar f 1.000000"));
}

// oscsend sends one datagram and exits at once: the sender is checked the moment it arrives, while
// its socket still exists, so a command-line peer of this user is heard. NOTE: one that is already
// gone when the lookup runs (a loaded machine) cannot be told from a foreign one and is dropped, so
// the tool may need a second try; the test allows a few.
TEST_F(Liblo, OscsendOfThisUserIsHeard) {
  std::string cmd = "oscsend 127.0.0.1 " + std::to_string(ctl->port) + " /wickpane/s/bar.reveal i 21";
  for (int attempt = 0; attempt < 8 && reveal != 21.0f; ++attempt) {
    ASSERT_EQ(system(cmd.c_str()), 0);
    until([&] { return reveal == 21.0f; });
  }
  EXPECT_EQ(reveal, 21.0f);
  EXPECT_LT(ctl->dropped_foreign, 8);
}

// oscsend run as another user: its datagram changes nothing (the sender's socket is not this user's,
// or already gone when the service looks: either way it proves nothing and is dropped).
TEST_F(Liblo, OscsendAsAnotherUserIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run oscsend as another user";
  if (system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
  std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups oscsend 127.0.0.1 " +
                    std::to_string(ctl->port) + " /wickpane/s/bar.reveal i 33";
  ASSERT_EQ(system(cmd.c_str()), 0);
  client.send(ctl->port, osc_packet().str("/ping"));
  ASSERT_TRUE(until([&] { return client.count(addr("pong")) == 1; }));
  EXPECT_EQ(reveal, 5.0f);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(ctl->dropped_foreign, 1);
}

}  // namespace
