// The browser's service on its fixed ports: 9156 for requests, the state on 9157, announcements on
// 9099 (broadcast) and 9300, as the family's listeners expect them.
#include "ctl_fixture.h"

namespace {

// Runs the service on its real ports with four sockets around it: one client that asks, and three
// receivers for the state, the family broadcast and the listener. A port that is already taken
// skips the test, because another program on the machine may hold it.
TEST(CtlFixedPorts, BrowserServiceAnswersAndPublishes) {
  udp_end state{PLAT_UDP_ANY}, family{PLAT_UDP_ANY}, listener{PLAT_UDP_ANY};
  // Each udp_end comes with a socket of its own. That one is closed before its handle is replaced
  // by a socket on the fixed port.
  plat_udp_close(state.sock);
  plat_udp_close(family.sock);
  plat_udp_close(listener.sock);
  state.sock = plat_udp_open(PLAT_UDP_ANY, 9157);
  family.sock = plat_udp_open(PLAT_UDP_ANY, WICK_CTL_ANNOUNCE_PORT);
  listener.sock = plat_udp_open(PLAT_UDP_ANY, WICK_CTL_LISTENER_PORT);
  if (state.sock < 0 || family.sock < 0 || listener.sock < 0) GTEST_SKIP() << "a fixed port is taken on this machine";
  auto ctl = std::make_unique<wick_ctl>();
  wick_ctl_init(ctl.get(), "wickpane", 9156, "1.0.6", nullptr, 0);
  // The state port is derived from the service port: 9156 + 1.
  EXPECT_EQ(ctl->feedback_port, 9157);
  double now = 1;
  // The first tick opens the port, so a false result here means that it could not be had.
  if (!wick_ctl_tick(ctl.get(), now, true, false)) GTEST_SKIP() << "port 9156 is taken on this machine";
  wick_ctl_publish_state(ctl.get(), R"({"reveal":5})");
  udp_end client{PLAT_UDP_LOOPBACK};
  client.send(9156, osc_packet().str("/ping"));
  wick_ctl_cmd cmd;
  // Waits for all four kinds of message, for at most 2000 rounds of about a millisecond. The time
  // passed to the tick stays at 1 throughout, and the checks after the loop expect exactly one of
  // each message.
  for (int i = 0; i < 2000 && !(client.count("/quillmar/wickpane/pong") && state.count("/quillmar/wickpane/state") &&
                                family.count("/quillmar/wickpane/announce") &&
                                listener.count("/quillmar/wickpane/s/reveal"));
       i++) {
    wick_ctl_tick(ctl.get(), now, true, false);
    while (wick_ctl_poll(ctl.get(), &cmd)) wick_ctl_reply(ctl.get(), &cmd, "{\"ok\":true}");
    plat_sleep(0.001);
    client.drain();
    state.drain();
    family.drain();
    listener.drain();
  }
  EXPECT_EQ(client.count("/quillmar/wickpane/pong"), 1);
  EXPECT_EQ(state.count("/quillmar/wickpane/state"), 1);
  EXPECT_EQ(family.count("/quillmar/wickpane/announce"), 1);
  EXPECT_EQ(listener.count("/quillmar/wickpane/announce"), 1);
  EXPECT_EQ(listener.count("/quillmar/wickpane/s/reveal"), 1);
  // A second service cannot take the port while the first has it.
  auto second = std::make_unique<wick_ctl>();
  wick_ctl_init(second.get(), "wickpane", 9156, "1.0.6", nullptr, 0);
  // This has to run before the first service is closed, as the port must still be held for the
  // second one to fail.
  EXPECT_FALSE(wick_ctl_tick(second.get(), now, true, false));
  EXPECT_TRUE(second->open_failed);
  wick_ctl_close(ctl.get());
}

}  // namespace
