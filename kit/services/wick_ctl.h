// Control service: OSC 1.0 over UDP with JSON payloads, for local software driving one application.
// Polled on the UI thread once per frame (no thread, no blocking call, no heap). Depends on the
// platform UDP layer and the kit's JSON reader.
//
// Calling order each frame:
//   if (wick_ctl_tick(&ctl, now, enabled, lan)) wick_ctl_publish_state(&ctl, state_json);
//   while (wick_ctl_poll(&ctl, &cmd)) wick_ctl_reply(&ctl, &cmd, answer_for(cmd));
#pragma once
#include <cstdint>

// --- Limits ----------------------------------------------------------------------------------
enum {
  WICK_CTL_DATAGRAM = 33024,  // one buffer for every datagram received or sent
  WICK_CTL_STATE = 32768,     // the last published state JSON
  WICK_CTL_ARGS = 2048,       // argument JSON of one command
  WICK_CTL_NAME = 64,         // command name
  WICK_CTL_DESTR = 128,       // destructive command ids learned from describe
  WICK_CTL_PEERS = 8,         // recent senders that get the state push
  WICK_CTL_RECENT = 8,        // recent addresses the application may show
  WICK_CTL_HELD = 4,          // destructive commands waiting for confirmation
  WICK_CTL_POLL_BUDGET = 64,  // datagrams examined per tick: a flood cannot stall the frame
};

// The family's fixed ports.
constexpr int WICK_CTL_ANNOUNCE_PORT = 9099;  // every application's announcement (broadcast)
constexpr int WICK_CTL_LISTENER_PORT = 9300;  // announcements and flat state values on 127.0.0.1

// --- Records ---------------------------------------------------------------------------------
// One command handed to the application; the application owns the storage.
struct wick_ctl_cmd {
  char name[WICK_CTL_NAME];    // "state.set", "describe", a route's command, ...
  int32_t kind;                // 0 plain; 1 describe/app (one line); 2 describe/app/json
  int32_t page;                // describe page, 0 for the first request
  char args[WICK_CTL_ARGS];    // JSON object text, "{}" when none
  uint32_t sender_addr;        // IPv4, host order: where the answer goes
  uint16_t sender_port;
};

// One application route, in a table the application keeps alive while the service lives.
struct wick_ctl_route {
  const char *pattern;         // after the application prefix; a "*" segment matches one segment
  const char *command;         // command name handed to the application
  const char *params;          // "name,name:bool,...", or null
  uint8_t pre_confirmed;       // the command carries "confirm":true
};

struct wick_ctl_peer {
  uint32_t addr;               // IPv4 host order, 0 = free
  double heard;                // time last heard
};

struct wick_ctl_recent {
  char address[96];
  char args[64];
  int32_t count;
  double seen;
};

struct wick_ctl_held {
  wick_ctl_cmd cmd;
  uint32_t nonce;              // 0 = slot free
  double held_at;
};

// One service per application; the application owns it (a global or on the heap: it is large).
struct wick_ctl {
  char app[32];
  char version[32];
  int32_t port;                // 0 or less leaves the service off
  const wick_ctl_route *routes;
  int32_t route_count;
  int sock;                    // -1 when closed
  uint8_t net_started;
  uint8_t lan;
  uint8_t open_failed;
  uint8_t state_requested;
  double now;
  double next_announce;
  double next_publish;
  double retry_at;
  wick_ctl_peer peers[WICK_CTL_PEERS];
  char last_state[WICK_CTL_STATE];
  uint8_t buf[WICK_CTL_DATAGRAM];
  char destructive[WICK_CTL_DESTR][64];
  int32_t destructive_count;
  int32_t destructive_overflow;
  wick_ctl_recent recent[WICK_CTL_RECENT];
  int32_t recent_next;
  wick_ctl_held held[WICK_CTL_HELD];
  uint32_t confirm_state;
  wick_ctl_cmd pending;        // a describe page still to be asked for
  uint8_t pending_set;
  int32_t described;
  // Where things are sent; init sets the family's values, tests may point them elsewhere.
  int32_t feedback_port;       // state JSON: port + 1
  int32_t announce_port;       // WICK_CTL_ANNOUNCE_PORT
  int32_t listener_port;       // WICK_CTL_LISTENER_PORT
  // The datagram being handled: its address (the confirmation label), "" when not recorded.
  char label[160];
  uint8_t flow_on;             // the activity log's switch as flow.on last set it
  int32_t dropped_foreign;     // datagrams dropped because no socket of this user sent them
  int32_t polled;              // datagrams examined since the last tick
  // State members that only reach listeners of this user (a page's address and title): the
  // broadcast carries them as "" unless every socket it can reach is this user's.
  const char *const *private_keys;
  int32_t private_key_count;
};

// --- Life ------------------------------------------------------------------------------------
void wick_ctl_init(wick_ctl *ctl, const char *app, int port, const char *version,
                   const wick_ctl_route *routes, int route_count);
// Opens, re-opens or closes the socket, announces when due; true when the state should be published.
bool wick_ctl_tick(wick_ctl *ctl, double now, bool enabled, bool lan);
// One command for the application per true return; call until false.
bool wick_ctl_poll(wick_ctl *ctl, wick_ctl_cmd *cmd);
void wick_ctl_close(wick_ctl *ctl);
bool wick_ctl_is_open(const wick_ctl *ctl);

// --- Sending ---------------------------------------------------------------------------------
void wick_ctl_reply(wick_ctl *ctl, const wick_ctl_cmd *cmd, const char *answer);
void wick_ctl_publish_state(wick_ctl *ctl, const char *state);
// The state members kept to this user's listeners; the table stays alive while the service lives.
void wick_ctl_set_private_keys(wick_ctl *ctl, const char *const *keys, int count);

// --- Destructive commands --------------------------------------------------------------------
bool wick_ctl_is_destructive(const wick_ctl *ctl, const char *name);
void wick_ctl_collect_destructive(wick_ctl *ctl, const char *id);

// --- Arguments (for answering) ---------------------------------------------------------------
// The named member of a JSON object text as a number: numbers, true/false, "on"/"off"/"true"/"false"
// and strings holding a finite decimal number.
bool wick_ctl_arg_number(const char *json, const char *name, double *out);
// The named member as text: a string unescaped (cut to fit), a number or boolean as its JSON text.
bool wick_ctl_arg_string(const char *json, const char *name, char *buf, int cap);
// Writes text as a JSON string literal with its quotes (invalid UTF-8 becomes U+FFFD). Returns the
// length; 0 and an empty destination when it does not fit with 8 bytes to spare.
int wick_ctl_json_quote(char *dst, int cap, const char *text);
