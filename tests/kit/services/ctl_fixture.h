// A control service on loopback with ephemeral ports, a state table, a client socket and listeners
// for the state push and the announcements, pumped the way the main loop does.
#pragma once
#include "kit/services/wick_ctl.h"
#include "kit/services/wick_state.h"
#include "osc_packet.h"
#include "platform/plat_clock.h"
#include "platform/plat_udp.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

struct udp_end {
  int sock = -1;
  int port = 0;
  std::vector<osc_message> got;
  explicit udp_end(uint32_t addr) {
    sock = plat_udp_open(addr, 0);
    port = plat_udp_local_port(sock);
  }
  ~udp_end() { plat_udp_close(sock); }
  void drain() {
    uint8_t b[WICK_CTL_DATAGRAM];
    int n;
    while ((n = plat_udp_recv(sock, b, sizeof b, nullptr, nullptr)) >= 0) {
      osc_message m;
      if (osc_decode(b, n, &m)) got.push_back(m);
    }
  }
  int count(const std::string &address) const {
    int c = 0;
    for (const osc_message &m : got) c += m.address == address;
    return c;
  }
  const osc_message *last(const std::string &address) const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (it->address == address) return &*it;
    return nullptr;
  }
  void send(int port_to, const osc_packet &p) { plat_udp_send(sock, PLAT_UDP_LOOPBACK, port_to, p.b.data(), (int)p.b.size()); }
};

inline int free_udp_port() {
  int s = plat_udp_open(PLAT_UDP_LOOPBACK, 0);
  int port = plat_udp_local_port(s);
  plat_udp_close(s);
  return port;
}

struct CtlFixture : ::testing::Test {
  std::unique_ptr<wick_ctl> ctl = std::make_unique<wick_ctl>();
  std::unique_ptr<wick_state> table = std::make_unique<wick_state>();
  float reveal = 5;
  uint8_t escape = 1;
  udp_end client{PLAT_UDP_LOOPBACK};
  udp_end feedback{PLAT_UDP_ANY};  // broadcasts reach only sockets bound to every address
  udp_end announce{PLAT_UDP_ANY};
  udp_end listener{PLAT_UDP_ANY};
  double now = 100;
  std::string state = R"({"a":1,"b":"x"})";
  std::vector<wick_ctl_cmd> commands;
  std::function<std::string(const wick_ctl_cmd &)> answer;

  void SetUp() override {
    wick_state_init(table.get(), nullptr, nullptr);
    wick_state_add_number(table.get(), "BAR", "bar.reveal", "TOP EDGE", &reveal, 1, 40, 1, "px");
    wick_state_add_bool(table.get(), "BAR", "bar.escape", "ESCAPE CALLS IT", &escape);
    wick_ctl_init(ctl.get(), "wickpane", free_udp_port(), "1.0.6", nullptr, 0);
    point_ports();
    pump();  // opens the socket, so nothing sent from here on is lost
    ASSERT_TRUE(wick_ctl_is_open(ctl.get()));
  }
  void TearDown() override { wick_ctl_close(ctl.get()); }
  void point_ports() {
    ctl->feedback_port = feedback.port;
    ctl->announce_port = announce.port;
    ctl->listener_port = listener.port;
  }

  // One turn of the main loop's control-service step.
  void pump() {
    if (wick_ctl_tick(ctl.get(), now, true, false)) wick_ctl_publish_state(ctl.get(), state.c_str());
    wick_ctl_cmd cmd;
    while (wick_ctl_poll(ctl.get(), &cmd)) {
      commands.push_back(cmd);
      char out[8192];
      std::string a;
      if (answer) a = answer(cmd);
      else if (wick_state_handle(table.get(), &cmd, now, out, sizeof out)) a = out;
      else a = R"({"ok":true})";
      wick_ctl_reply(ctl.get(), &cmd, a.c_str());
    }
  }
  void drain_all() {
    client.drain();
    feedback.drain();
    announce.drain();
    listener.drain();
  }
  // Pumps until pred holds (or about two seconds of real time pass).
  bool until(const std::function<bool()> &pred) {
    for (int i = 0; i < 2000; i++) {
      pump();
      drain_all();
      if (pred()) return true;
      plat_sleep(0.001);
    }
    return false;
  }
  // Pumps a few turns so anything in flight arrives; for checks that something did not happen.
  void settle() {
    for (int i = 0; i < 30; i++) {
      pump();
      plat_sleep(0.002);
      drain_all();
    }
  }
  std::string addr(const std::string &suffix) const { return "/quillmar/wickpane/" + suffix; }
};
