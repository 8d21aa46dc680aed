// Control service round trips over loopback UDP (ping and state.get), the sender check, and the
// state push, with liblo's own server doing the same ping round trip as the reference.
#include "kit/services/wick_ctl.h"
#include "kit/services/wick_state.h"
#include "platform/plat_sockdiag.h"
#include "platform/plat_udp.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <lo/lo.h>
#include <memory>
#include <netinet/in.h>
#include <string>

namespace {

int free_port() {
  int s = plat_udp_open(PLAT_UDP_LOOPBACK, 0);
  int p = plat_udp_local_port(s);
  plat_udp_close(s);
  return p;
}

std::string packet(const char *address, int32_t *arg) {
  std::string p(address);
  do p.push_back(0);
  while (p.size() % 4);
  if (arg) {
    p += std::string(",i\0\0", 4);
    uint32_t u = (uint32_t)*arg;
    for (int s = 24; s >= 0; s -= 8) p.push_back((char)(u >> s));
  }
  return p;
}

struct service {
  std::unique_ptr<wick_ctl> ctl = std::make_unique<wick_ctl>();
  std::unique_ptr<wick_state> table = std::make_unique<wick_state>();
  float reveal = 5;
  int client = plat_udp_open(PLAT_UDP_LOOPBACK, 0);
  int sink = plat_udp_open(PLAT_UDP_ANY, 0);  // takes the state push and announcements
  service() {
    wick_state_init(table.get(), nullptr, nullptr);
    wick_state_add_number(table.get(), "BAR", "bar.reveal", "TOP EDGE", &reveal, 1, 40, 1, "px");
    wick_ctl_init(ctl.get(), "wickpane", free_port(), "1.0.6", nullptr, 0);
    int sp = plat_udp_local_port(sink);
    ctl->feedback_port = ctl->announce_port = ctl->listener_port = sp;
    wick_ctl_tick(ctl.get(), 1, true, false);
  }
  ~service() {
    wick_ctl_close(ctl.get());
    plat_udp_close(client);
    plat_udp_close(sink);
  }
  // One request and its answer, the way a window answers it inside its frame.
  bool round_trip(const std::string &req) {
    plat_udp_send(client, PLAT_UDP_LOOPBACK, ctl->port, req.data(), (int)req.size());
    wick_ctl_cmd cmd;
    char out[512];
    uint8_t buf[1024];
    // The datagram may reach the service a moment later (its sender check runs as it arrives).
    for (long spin = 0; spin < 10000000; spin++) {
      wick_ctl_tick(ctl.get(), 1, true, false);
      while (wick_ctl_poll(ctl.get(), &cmd)) {
        if (!wick_state_handle(table.get(), &cmd, 1, out, sizeof out)) snprintf(out, sizeof out, "{\"ok\":true}");
        wick_ctl_reply(ctl.get(), &cmd, out);
      }
      if (plat_udp_recv(client, buf, sizeof buf, nullptr, nullptr) > 0) return true;
    }
    return false;
  }
};

void BM_CtlPing(benchmark::State &st) {
  service s;
  std::string req = packet("/ping", nullptr);
  for (auto _ : st)
    if (!s.round_trip(req)) st.SkipWithError("no pong");
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CtlPing);

void BM_CtlStateGet(benchmark::State &st) {
  service s;
  std::string req = packet("/wickpane/s/bar.reveal", nullptr);
  for (auto _ : st)
    if (!s.round_trip(req)) st.SkipWithError("no ack");
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CtlStateGet);

void BM_CtlStateSet(benchmark::State &st) {
  service s;
  int32_t v = 1;
  for (auto _ : st) {
    v = v % 40 + 1;
    if (!s.round_trip(packet("/wickpane/s/bar.reveal", &v))) st.SkipWithError("no ack");
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CtlStateSet);

// The sender check alone (two reads of the kernel's socket tables).
void BM_CtlPeerCheck(benchmark::State &st) {
  int s = plat_udp_open(PLAT_UDP_LOOPBACK, 0);
  uint16_t port = (uint16_t)plat_udp_local_port(s);
  for (auto _ : st) benchmark::DoNotOptimize(plat_udp_peer_is_same_user(PLAT_UDP_LOOPBACK, port));
  plat_udp_close(s);
}
BENCHMARK(BM_CtlPeerCheck);

// Its two parts: the exact lookup of the sender's socket, and the search for another user's socket
// sharing the sender's address and port.
void BM_CtlSenderLookup(benchmark::State &st) {
  int a = plat_udp_open(PLAT_UDP_LOOPBACK, 0), b = plat_udp_open(PLAT_UDP_LOOPBACK, 0);
  uint16_t pa = (uint16_t)plat_udp_local_port(a), pb = (uint16_t)plat_udp_local_port(b);
  uint32_t lo = htonl(PLAT_UDP_LOOPBACK);
  for (auto _ : st) benchmark::DoNotOptimize(plat_sockdiag_owner(IPPROTO_UDP, false, &lo, pa, &lo, pb));
  plat_udp_close(a);
  plat_udp_close(b);
}
BENCHMARK(BM_CtlSenderLookup);

void BM_CtlForeignSharer(benchmark::State &st) {
  int s = plat_udp_open(PLAT_UDP_LOOPBACK, 0);
  uint16_t port = (uint16_t)plat_udp_local_port(s);
  for (auto _ : st) benchmark::DoNotOptimize(plat_udp_no_foreign_sharer(PLAT_UDP_LOOPBACK, port));
  plat_udp_close(s);
}
BENCHMARK(BM_CtlForeignSharer);

// The state push of a browser-sized state (23 keys) with one value changed each time.
void BM_CtlStatePush(benchmark::State &st) {
  service s;
  char state[2048];
  int i = 0;
  for (auto _ : st) {
    snprintf(state, sizeof state,
             R"({"ok":true,"url":"https://example.org/page/%d","title":"Example page","loading":false,)"
             R"("can_back":true,"can_forward":false,"bar":false,"ready":true,"vantrel":false,"fetching":false,)"
             R"("zelk":"off","is_vantrel":false,"cursor":"shown","page_cursor":0,"link_scope":"wave",)"
             R"("private":false,"private_profile":false,"library":"closed","error":"","http":0,)"
             R"("fizzet_line":"","fizzet_speaking":false,"fizzet_word":-1})",
             i++);
    wick_ctl_publish_state(s.ctl.get(), state);
    uint8_t buf[4096];
    while (plat_udp_recv(s.sink, buf, sizeof buf, nullptr, nullptr) >= 0) {
    }
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CtlStatePush);

// The reference: liblo's own server answering /ping with /pong to the sender.
int lo_pong(const char *, const char *, lo_arg **, int, lo_message msg, void *user) {
  lo_server srv = static_cast<lo_server>(user);
  lo_address from = lo_message_get_source(msg);
  lo_send_from(from, srv, LO_TT_IMMEDIATE, "/quillmar/wickpane/pong", "s", "1.0.6");
  return 0;
}

void BM_LibloPing(benchmark::State &st) {
  lo_server srv = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
  lo_server cli = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
  lo_server_add_method(srv, "/ping", nullptr, lo_pong, srv);
  int got = 0;
  lo_server_add_method(cli, nullptr, nullptr,
                       [](const char *, const char *, lo_arg **, int, lo_message, void *u) -> int {
                         ++*static_cast<int *>(u);
                         return 0;
                       },
                       &got);
  lo_address target = lo_address_new("127.0.0.1", std::to_string(lo_server_get_port(srv)).c_str());
  for (auto _ : st) {
    int before = got;
    lo_send_from(target, cli, LO_TT_IMMEDIATE, "/ping", "");
    while (lo_server_recv_noblock(srv, 0) <= 0) {
    }
    while (got == before) lo_server_recv_noblock(cli, 0);
  }
  st.SetItemsProcessed(st.iterations());
  lo_address_free(target);
  lo_server_free(cli);
  lo_server_free(srv);
}
BENCHMARK(BM_LibloPing);

}  // namespace
