/*
 * Finds out which user holds a fixed port and words the warning about it. app_port_check looks up
 * the owner of the TCP or UDP port, compares it with what it last reported for that service and,
 * if that is news, sends a notice and a stderr line. A free port, or one held by this user, clears
 * that memory, so a holder that comes back is reported again.
 */
#include "app/app_ports.h"

#include "app/app_notice.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {
struct said {
  long uid = -1;  // the holder last reported, -1 none
  int own_port = 0;
};
said g_said[2];

void user_name(long uid, char *out, size_t cap) {
  passwd pw{}, *found = nullptr;
  char buf[1024];
  // A uid without an account returns 0 with found still null, so both are tested.
  if (getpwuid_r((uid_t)uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name[0])
    snprintf(out, cap, "%s", found->pw_name);
  else
    snprintf(out, cap, "uid %ld", uid);
}
}  // namespace

bool app_port_check(app_port_service service, int fixed_port, int own_port) {
  bool mcp = service == APP_PORT_MCP;
  long uid = mcp ? plat_tcp_listener_uid("127.0.0.1", fixed_port) : plat_udp_port_uid(PLAT_UDP_LOOPBACK, fixed_port);
  said &last = g_said[mcp ? 0 : 1];
  if (uid < 0 || (uid_t)uid == geteuid()) {
    last = said{};  // free, unknown or this user's own window: nothing to say
    return false;
  }
  // A known holder still gives true, but silently; a changed own_port is reported again because
  // the advice differs.
  if (last.uid == uid && last.own_port == own_port) return true;
  last.uid = uid;
  last.own_port = own_port;
  char who[64], title[64], subtitle[64];
  user_name(uid, who, sizeof who);
  snprintf(title, sizeof title, "ANOTHER USER HOLDS PORT %d", fixed_port);
  if (mcp) {
    if (own_port > 0) snprintf(subtitle, sizeof subtitle, "AGENTS: USE PORT %d", own_port);
    else snprintf(subtitle, sizeof subtitle, "AGENTS CANNOT REACH THIS WINDOW");
    fprintf(stderr,
            "wickpane: TCP port %d on 127.0.0.1 (MCP, for agents) is held by another user, %s: agents "
            "that use it talk to that user's program, not to this window. This window's MCP server is %s%d "
            "(written to its instance file).\n",
            fixed_port, who, own_port > 0 ? "on port " : "off, port ", own_port);
  } else {
    // 29 fixed characters plus at most 30 of the name make 59, which fits the 64 bytes.
    snprintf(subtitle, sizeof subtitle, "CONTROLLERS THERE REACH USER %.30s", who);
    fprintf(stderr,
            "wickpane: UDP port %d on 127.0.0.1 (the control service) is held by another user, %s: "
            "controllers that send to it talk to that user's program, not to this window, which has no "
            "control service until the port is free.\n",
            fixed_port, who);
  }
  app_notice_say(title, subtitle);
  return true;
}
