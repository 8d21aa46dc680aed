// DevTools for the window's page: the engine's own front end, in another window, speaks to this
// page through a bridge of this process. The bridge listens on a loopback port the system picks,
// takes WebSocket connections only from sockets of this user and only on a path holding a secret
// made at start, and relays each front end's messages to a protocol session of its own attached to
// the page. No debugging port of the engine is ever opened.
#pragma once
#include <string>
#include <vector>

struct plat_engine;
struct plat_devtools;

// Starts listening; none when no port could be opened.
plat_devtools *plat_devtools_open(plat_engine *e);
// engine_gone: the engine was already stopped (nothing is sent to it, its tap is gone with it).
void plat_devtools_close(plat_devtools *d, bool engine_gone = false);
// The front end's address, connected to this bridge.
std::string plat_devtools_frontend_url(const plat_devtools *d);
// One turn: accepts, reads the front ends, relays, sends what waits. UI thread.
void plat_devtools_poll(plat_devtools *d);

// What the bridge has done, for tests and diagnostics.
struct plat_devtools_stats {
  int connected;                     // front ends attached to the page now
  int refused;                       // connections refused (another user, a wrong path or origin)
  std::vector<std::string> methods;  // the first 64 methods the front ends called
  int answers;                       // replies relayed to front ends
};
plat_devtools_stats plat_devtools_get_stats(const plat_devtools *d);
