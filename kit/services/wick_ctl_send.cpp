// Control service: everything it sends. Acknowledgements, pong, the describe answer (with paging),
// the announcement and the state push (one JSON text and one flat message per changed value).
#include "kit/services/wick_ctl_internal.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_udp.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Measured in the unit of ctl->now. At exactly 120 a peer still counts as live and its slot is not
// yet reusable.
static constexpr double kPeerLife = 120.0;
// Pages count from 0, so page 63 is the last one a describe can reach.
static constexpr int kMaxPages = 64;

// --- OSC messages ----------------------------------------------------------------------------

static void put_bytes(wick_ctl_msg *m, const void *p, int n) {
  // A failure sticks: later appends do nothing and wick_ctl_send_msg refuses the message. Builders
  // can therefore append without checking each step, and no cut message goes out.
  if (!m->ok || n > m->cap - m->len) {
    m->ok = false;
    return;
  }
  memcpy(m->buf + m->len, p, (size_t)n);
  m->len += n;
}

static void put_padded(wick_ctl_msg *m, const char *s) {
  int n = (int)strlen(s);
  put_bytes(m, s, n);
  static const char zeros[4] = {0, 0, 0, 0};
  // At least one zero is written, since the string needs its NUL: "abc" gets 1, "abcd" gets 4.
  put_bytes(m, zeros, 4 - (n & 3));  // the NUL and the padding to a multiple of 4
}

// Starts a message with its address and type tags. The arguments must follow in the order and
// types of the tags; nothing checks this. A null buf gives a message that has already failed.
void wick_ctl_msg_begin(wick_ctl_msg *m, uint8_t *buf, int cap, const char *address, const char *tags) {
  *m = wick_ctl_msg{buf, cap, 0, buf != nullptr, 0, 0};
  put_padded(m, address);
  put_padded(m, tags);
}

void wick_ctl_msg_string(wick_ctl_msg *m, const char *text) { put_padded(m, text ? text : ""); }

void wick_ctl_msg_int(wick_ctl_msg *m, int32_t v) {
  uint32_t u = (uint32_t)v;
  uint8_t b[4] = {(uint8_t)(u >> 24), (uint8_t)(u >> 16), (uint8_t)(u >> 8), (uint8_t)u};
  put_bytes(m, b, 4);
}

void wick_ctl_msg_float(wick_ctl_msg *m, float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  wick_ctl_msg_int(m, (int32_t)u);
}

// The messages of this file are all built in ctl->buf, so each must be sent before the next is
// begun.
void wick_ctl_send_msg(wick_ctl *ctl, const wick_ctl_msg *m, uint32_t addr, int port) {
  if (!ctl || ctl->sock < 0 || !m->ok || m->len <= 0) return;
  plat_udp_send(ctl->sock, addr, port, m->buf, m->len);  // send errors are ignored
}

static void address_of(const wick_ctl *ctl, char *dst, size_t cap, const char *suffix) {
  snprintf(dst, cap, "/quillmar/%s/%s", ctl->app, suffix);
}

// --- Pong, announcement, peers ---------------------------------------------------------------

void wick_ctl_send_pong(wick_ctl *ctl, uint32_t addr, uint16_t port) {
  char a[96];
  address_of(ctl, a, sizeof a, "pong");
  wick_ctl_msg m;
  wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, a, ",s");
  wick_ctl_msg_string(&m, ctl->version);
  wick_ctl_send_msg(ctl, &m, addr, port);
}

void wick_ctl_send_announce(wick_ctl *ctl) {
  char a[96];
  address_of(ctl, a, sizeof a, "announce");
  wick_ctl_msg m;
  wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, a, ",si");
  wick_ctl_msg_string(&m, ctl->version);
  wick_ctl_msg_int(&m, ctl->port);
  wick_ctl_send_msg(ctl, &m, PLAT_UDP_LOOPBACK_BCAST, ctl->announce_port);
  if (ctl->lan) wick_ctl_send_msg(ctl, &m, PLAT_UDP_BCAST, ctl->announce_port);
  wick_ctl_send_msg(ctl, &m, PLAT_UDP_LOOPBACK, ctl->listener_port);
}

// Finds a slot in three steps: the peer's own, else a free or expired one, else the one heard
// longest ago. All slots are searched for the address first, or a peer stored behind a free slot
// would be entered twice.
void wick_ctl_note_peer(wick_ctl *ctl, uint32_t addr) {
  int pick = -1;
  for (int i = 0; i < WICK_CTL_PEERS && pick < 0; i++)
    if (ctl->peers[i].addr == addr) pick = i;
  for (int i = 0; i < WICK_CTL_PEERS && pick < 0; i++)
    if (!ctl->peers[i].addr || ctl->now - ctl->peers[i].heard > kPeerLife) pick = i;
  if (pick < 0) {
    pick = 0;
    for (int i = 1; i < WICK_CTL_PEERS; i++)
      if (ctl->peers[i].heard < ctl->peers[pick].heard) pick = i;
  }
  ctl->peers[pick].addr = addr;
  ctl->peers[pick].heard = ctl->now;
}

// Loopback is left out because both state pushes address this machine by themselves; as a live
// peer it would be sent everything twice.
static bool peer_live(const wick_ctl *ctl, int i) {
  return ctl->peers[i].addr && ctl->peers[i].addr != PLAT_UDP_LOOPBACK && ctl->now - ctl->peers[i].heard <= kPeerLife;
}

// --- Reading the application's JSON ----------------------------------------------------------

static void string_of(const wick_json_value *v, char *buf, size_t cap) {
  buf[0] = 0;
  if (v->type == WICK_JSON_STRING) wick_json_string_copy(v, buf, cap, nullptr);
}

// --- Describe --------------------------------------------------------------------------------

namespace {

struct describer {
  wick_ctl *ctl;
  const wick_ctl_cmd *cmd;
};

// Each described address passes through here. It is counted for every kind but sent for kind 0
// only, so the one-line forms get their total from the same walk. The fields are cut to 159, 11
// and 479 bytes to bound the message.
void emit(describer *d, const char *address, const char *type, const char *desc, bool destructive) {
  d->ctl->described++;
  if (d->cmd->kind != 0) return;
  char a[160], t[12], s[480];
  snprintf(a, sizeof a, "%s", address);
  snprintf(t, sizeof t, "%s", type);
  snprintf(s, sizeof s, "%s", desc);
  char ra[96];
  address_of(d->ctl, ra, sizeof ra, "describe/route");
  wick_ctl_msg m;
  wick_ctl_msg_begin(&m, d->ctl->buf, WICK_CTL_DATAGRAM, ra, ",sssi");
  wick_ctl_msg_string(&m, a);
  wick_ctl_msg_string(&m, t);
  wick_ctl_msg_string(&m, s);
  wick_ctl_msg_int(&m, destructive ? 1 : 0);
  wick_ctl_send_msg(d->ctl, &m, d->cmd->sender_addr, d->cmd->sender_port);
}

struct builtin {
  const char *suffix, *type, *desc;
};
// Emitted first, on page 0, so the count of a describe starts with these 8. The array size must
// match the list, since an unfilled entry would pass null strings on.
const builtin kBuiltins[8] = {
    {"describe", "trigger", "Every address: one /describe/route each, then /describe/end."},
    {"describe/app", "trigger", "This app in one line: app version platform port section count (,sssisi)."},
    {"describe/app/json", "trigger", "The same, as one JSON string."},
    {"state", "trigger", "Every value: JSON on /state, flat on /s/{key}."},
    {"ping", "trigger", "/pong with the version."},
    {"s/{key}", "any", "One STATE row: a value sets it, none reads it."},
    {"flow/on", "toggle", "FLOW: the record of what you did, on (1) or off (0)."},
    {"flow/mark", "string", "FLOW: a marker, \"this bit\"."},
};

// Reads one entry of the application's functions array, with its members in whatever order they
// come. The first id or fn wins; of does, words and summary the last one wins. An entry without an
// id is still listed, as "?".
void describe_function(describer *d, const wick_json_value *fn) {
  char id[64] = "", text[400] = "", params[200] = "";
  bool destructive = false;
  wick_json_iter it;
  wick_json_iter_init(&it, fn);
  wick_json_value k, v;
  bool have_id = false;
  while (wick_json_next_member(&it, &k, &v)) {
    if (v.type == WICK_JSON_STRING && !have_id && (wick_json_key_is(&k, "id") || wick_json_key_is(&k, "fn"))) {
      string_of(&v, id, sizeof id);
      have_id = true;
    } else if (v.type == WICK_JSON_STRING &&
               (wick_json_key_is(&k, "does") || wick_json_key_is(&k, "words") || wick_json_key_is(&k, "summary"))) {
      string_of(&v, text, sizeof text);
    } else if (v.type == WICK_JSON_STRING && wick_json_key_is(&k, "params")) {
      string_of(&v, params, sizeof params);
    } else if (v.type == WICK_JSON_BOOL && wick_json_key_is(&k, "destructive")) {
      wick_json_get_bool(&v, &destructive);
    }
  }
  char address[160], desc[480];
  snprintf(address, sizeof address, "/quillmar/%s/fn/%s", d->ctl->app, have_id ? id : "?");
  if (params[0])
    snprintf(desc, sizeof desc, "%s (%s)", text, params);
  else
    snprintf(desc, sizeof desc, "%s", text);
  emit(d, address, "json", desc, destructive);
}

void describe_routes(describer *d) {
  const wick_ctl *ctl = d->ctl;
  for (int i = 0; i < ctl->route_count; i++) {
    const wick_ctl_route *r = &ctl->routes[i];
    if (!r->pattern) continue;
    char pat[160];
    size_t n = 0;
    for (const char *p = r->pattern; *p && n < 124; p++) {
      if (*p == '*') {
        memcpy(pat + n, "{*}", 3);
        n += 3;
      } else {
        pat[n++] = *p;
      }
    }
    pat[n] = 0;
    char address[224], desc[480];
    snprintf(address, sizeof address, "/quillmar/%s/%s", ctl->app, pat);
    snprintf(desc, sizeof desc, "fn %s (%s)", r->command ? r->command : "?", r->params ? r->params : "");
    emit(d, address, "value", desc, false);
  }
}

// Lists the keys of the state last stored by wick_ctl_publish_state. Members that are null, arrays
// or objects are skipped, as in push_flat.
void describe_state_keys(describer *d) {
  wick_json_value root;
  const char *s = d->ctl->last_state;
  if (!wick_json_parse(s, strlen(s), &root, nullptr, 0) || root.type != WICK_JSON_OBJECT) return;
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  wick_json_value k, v;
  while (wick_json_next_member(&it, &k, &v)) {
    const char *type = v.type == WICK_JSON_BOOL ? "toggle" : v.type == WICK_JSON_NUMBER ? "float"
                     : v.type == WICK_JSON_STRING ? "string" : nullptr;
    if (!type) continue;
    char key[64];
    string_of(&k, key, sizeof key);
    // These characters separate or match OSC addresses; a key "a/b" is listed as "a_b" and stays
    // one segment.
    for (char *c = key; *c; c++)
      if (strchr("/ #*,?[]{}", *c)) *c = '_';
    char address[160], desc[480];
    snprintf(address, sizeof address, "/quillmar/%s/s/%s", d->ctl->app, key);
    snprintf(desc, sizeof desc, "STATE %s: a value sets it, none reads it", key);
    emit(d, address, type, desc, false);
  }
}

// Answers the one-line forms: kind 1 as six OSC arguments, otherwise one JSON string.
// ctl->described must be complete by now, so describe calls this after its whole walk.
void send_app_line(wick_ctl *ctl, const wick_ctl_cmd *cmd) {
  char a[96];
  if (cmd->kind == 1) {
    address_of(ctl, a, sizeof a, "describe/app");
    wick_ctl_msg m;
    wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, a, ",sssisi");
    wick_ctl_msg_string(&m, ctl->app);
    wick_ctl_msg_string(&m, ctl->version);
    wick_ctl_msg_string(&m, "linux");
    wick_ctl_msg_int(&m, ctl->port);
    wick_ctl_msg_string(&m, "2.14");
    wick_ctl_msg_int(&m, ctl->described);
    wick_ctl_send_msg(ctl, &m, cmd->sender_addr, cmd->sender_port);
    return;
  }
  char app[200], version[200], json[512];
  if (wick_ctl_json_quote(app, sizeof app, ctl->app) <= 0 || wick_ctl_json_quote(version, sizeof version, ctl->version) <= 0)
    return;
  int n = snprintf(json, sizeof json,
                   "{\"app\":%s,\"version\":%s,\"platform\":\"linux\",\"port\":%d,\"feedback\":%d,\"routes\":%d,"
                   "\"describe\":\"/quillmar/%s/describe\",\"spec\":\"QUILLMAR_OSC_SPEC.md 7\"}",
                   app, version, ctl->port, ctl->feedback_port, ctl->described, ctl->app);
  if (n < 0 || n >= (int)sizeof json) return;  // never a cut JSON text
  address_of(ctl, a, sizeof a, "describe/app/json");
  wick_ctl_msg m;
  wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, a, ",s");
  wick_ctl_msg_string(&m, json);
  wick_ctl_send_msg(ctl, &m, cmd->sender_addr, cmd->sender_port);
}

// Turns one page of the application's answer into described addresses. Page 0 resets the count and
// lists the built-ins, each page adds its functions, and the last one adds routes and state keys
// and closes with the end message or the app line. An answer that is not JSON still gives the full
// list, without functions.
void describe(wick_ctl *ctl, const wick_ctl_cmd *cmd, const char *answer) {
  wick_json_value root, functions{}, next{}, result{};
  bool json = wick_json_parse(answer, strlen(answer), &root, nullptr, 0);
  bool have_fns = false, have_next = false;
  if (json && root.type == WICK_JSON_OBJECT) {
    // functions and next are taken from the top level, or from inside result when the top level
    // lacks them.
    have_fns = wick_json_member(&root, "functions", &functions) && functions.type == WICK_JSON_ARRAY;
    bool have_result = wick_json_member(&root, "result", &result) && result.type == WICK_JSON_OBJECT;
    if (!have_fns && have_result)
      have_fns = wick_json_member(&result, "functions", &functions) && functions.type == WICK_JSON_ARRAY;
    have_next = wick_json_member(&root, "next", &next) && next.type == WICK_JSON_NUMBER;
    if (!have_next && have_result) have_next = wick_json_member(&result, "next", &next) && next.type == WICK_JSON_NUMBER;
  }
  // objects must be known before last is worked out. This pass also collects the destructive marks
  // for every kind and page, even when no route messages are sent.
  int objects = 0;
  wick_json_iter it;
  wick_json_value el;
  if (have_fns) {
    wick_json_iter_init(&it, &functions);
    while (wick_json_next_element(&it, &el))
      if (el.type == WICK_JSON_OBJECT) {
        objects++;
        // Destructive commands are learned from the marks of the answer.
        char id[64] = "";
        wick_json_value v;
        bool marked = false;
        if ((wick_json_member(&el, "id", &v) && v.type == WICK_JSON_STRING) || (wick_json_member(&el, "fn", &v) && v.type == WICK_JSON_STRING))
          string_of(&v, id, sizeof id);
        wick_json_value dv;
        if (wick_json_member(&el, "destructive", &dv) && dv.type == WICK_JSON_BOOL) wick_json_get_bool(&dv, &marked);
        if (marked) wick_ctl_collect_destructive(ctl, id);
      }
  }
  double mark = -1;
  if (have_next && !(wick_json_get_double(&next, &mark) && mark >= 0)) have_next = false;
  double from = 0;
  if (cmd->page > 0) wick_ctl_arg_number(cmd->args, "from", &from);
  long long next_at = have_next ? (long long)std::floor(mark) : 0;
  // Each of these ends the paging, so repeated answers cannot keep it going forever: next has to
  // lie past from, and the page must have brought an object. Asked from 40, a next of 80 goes on,
  // while a next of 40 ends it.
  bool last = !have_next || cmd->page + 1 >= kMaxPages || from >= (double)next_at || objects == 0;
  if (cmd->page == 0) ctl->described = 0;

  describer d{ctl, cmd};
  if (cmd->page == 0)
    for (const builtin &b : kBuiltins) {
      char a[160];
      address_of(ctl, a, sizeof a, b.suffix);
      emit(&d, a, b.type, b.desc, false);
    }
  if (have_fns) {
    wick_json_iter_init(&it, &functions);
    while (wick_json_next_element(&it, &el))
      if (el.type == WICK_JSON_OBJECT) describe_function(&d, &el);
  }
  if (!last) {
    // The copy keeps kind and sender, so the next page answers the same requester. With next 40 on
    // page 0 it becomes page 1 with {"from":40}. Returning here holds back routes, state keys and
    // the closing message until the last page.
    ctl->pending = *cmd;
    ctl->pending.page = cmd->page + 1;
    snprintf(ctl->pending.args, sizeof ctl->pending.args, "{\"from\":%lld}", next_at);
    ctl->pending_set = 1;
    return;
  }
  describe_routes(&d);
  describe_state_keys(&d);
  if (cmd->kind == 0) {
    char a[96];
    address_of(ctl, a, sizeof a, "describe/end");
    wick_ctl_msg m;
    wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, a, ",i");
    wick_ctl_msg_int(&m, ctl->described);
    wick_ctl_send_msg(ctl, &m, cmd->sender_addr, cmd->sender_port);
  } else {
    send_app_line(ctl, cmd);
  }
}

}  // namespace

// Sends the acknowledgement for kind 0, then expands a describe into its addresses. The one-line
// forms get no acknowledgement, and an answer too long to acknowledge is still described.
void wick_ctl_reply(wick_ctl *ctl, const wick_ctl_cmd *cmd, const char *answer) {
  if (!ctl || ctl->sock < 0 || !cmd || !answer) return;
  if (cmd->kind == 0) {
    char a[96];
    address_of(ctl, a, sizeof a, "ack");
    wick_ctl_msg m;
    wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, a, ",ss");
    wick_ctl_msg_string(&m, cmd->name);
    wick_ctl_msg_string(&m, answer);
    wick_ctl_send_msg(ctl, &m, cmd->sender_addr, cmd->sender_port);  // too long: not sent at all
  }
  if (!strcmp(cmd->name, "describe")) describe(ctl, cmd, answer);
}

// --- State push ------------------------------------------------------------------------------

static void flat_key(const wick_json_value *k, char *out, size_t cap) {
  string_of(k, out, cap);
  // Unsigned, so bytes from 128 up compare above '~' and each byte of a UTF-8 letter becomes its
  // own underscore. Spaces and control characters are replaced too.
  for (unsigned char *c = (unsigned char *)out; *c; c++)
    if (*c < '!' || *c > '~' || strchr("/#*,?[]{}", *c)) *c = '_';
}

// Whether the previous state (a validated object, or none) holds the key with byte-equal value text.
static bool same_in(const wick_json_value *prev, const wick_json_value *key, const wick_json_value *val) {
  if (!prev) return false;
  static thread_local char name[WICK_CTL_ARGS];
  wick_json_string_copy(key, name, sizeof name, nullptr);
  wick_json_iter it;
  wick_json_iter_init(&it, prev);
  wick_json_value k, v;
  // The first member with this key decides. Text is compared, not meaning, so going from 1 to 1.0
  // counts as a change.
  while (wick_json_next_member(&it, &k, &v))
    if (wick_json_key_is(&k, name)) return v.len == val->len && memcmp(v.start, val->start, (size_t)v.len) == 0;
  return false;
}

// --- Private members -------------------------------------------------------------------------
// What another user could bind to is never sent a private member: a destination gets the whole
// state only when the socket table shows that whoever receives there is this user.

void wick_ctl_set_private_keys(wick_ctl *ctl, const char *const *keys, int count) {
  if (!ctl) return;
  // The array is kept by pointer and not copied, so it and its strings must live as long as ctl
  // uses them. A null array or a count below 1 means no private keys.
  ctl->private_keys = keys;
  ctl->private_key_count = keys && count > 0 ? count : 0;
}

static bool is_private(const wick_ctl *ctl, const wick_json_value *key) {
  for (int i = 0; i < ctl->private_key_count; i++)
    if (wick_json_key_is(key, ctl->private_keys[i])) return true;
  return false;
}

static bool receiver_ours(const wick_ctl *ctl, uint32_t addr, int port) {
  return plat_udp_receiver_is_same_user(ctl->sock, addr, port);
}

// known caches one lookup: -1 not asked yet, 0 no, 1 yes. It holds the answer for a single
// address, so the same addr must go with it each time.
static bool listener_ours(const wick_ctl *ctl, int *known, uint32_t addr) {
  if (*known < 0) *known = receiver_ours(ctl, addr, ctl->listener_port) ? 1 : 0;
  return *known == 1;
}

// What receivers that are not shown to be this user's get: the state itself when it has no
// private member, else the state in out with each private member's value replaced by "" (the keys
// stay, so readers keep their shape); null when that does not fit.
static const char *redact(const wick_ctl *ctl, const char *state, char *out, size_t cap) {
  // The caller compares the returned pointer with state to see whether anything was replaced, so
  // the case without private members must return state itself and not a copy.
  wick_json_value root;
  if (!ctl->private_key_count || !wick_json_parse(state, strlen(state), &root, nullptr, 0) ||
      root.type != WICK_JSON_OBJECT)
    return state;
  size_t len = 0;
  const char *from = state;
  bool any = false, fits = true;
  // Once a piece does not fit, fits stays false and nothing more is copied. The strict comparison
  // keeps a byte free for the final NUL.
  auto put = [&](const char *p, size_t n) {
    fits = fits && len + n < cap;
    if (!fits) return;
    memcpy(out + len, p, n);
    len += n;
  };
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  wick_json_value k, v;
  while (wick_json_next_member(&it, &k, &v)) {
    if (!is_private(ctl, &k)) continue;
    // Copies from the end of the last replaced value up to this one. With pin private,
    // {"a":1,"pin":42,"b":2} comes out as {"a":1,"pin":"","b":2}.
    put(from, (size_t)(v.start - from));
    put("\"\"", 2);
    from = v.start + v.len;
    any = true;
  }
  if (!any) return state;
  put(from, strlen(from));
  if (!fits) return nullptr;
  out[len] = 0;
  return out;
}

// Sends one message per bool, number or string member: the changed ones, or all of them on
// request. A private member is not sent emptied as in the JSON text; it goes out with its value
// where the receiver is shown to be this user's, and nowhere else.
static void push_flat(wick_ctl *ctl, const char *state, const char *prev, bool all) {
  wick_json_value root, prev_root;
  if (!wick_json_parse(state, strlen(state), &root, nullptr, 0) || root.type != WICK_JSON_OBJECT) return;
  // Without a usable previous state same_in gets null, and each member counts as changed.
  bool have_prev = !all && prev[0] && wick_json_parse(prev, strlen(prev), &prev_root, nullptr, 0) &&
                   prev_root.type == WICK_JSON_OBJECT;
  int listener = -1;  // whether 127.0.0.1's listener is this user's: looked up once, when needed
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  wick_json_value k, v;
  while (wick_json_next_member(&it, &k, &v)) {
    if (v.type != WICK_JSON_BOOL && v.type != WICK_JSON_NUMBER && v.type != WICK_JSON_STRING) continue;
    if (!all && same_in(have_prev ? &prev_root : nullptr, &k, &v)) continue;
    char key[64];
    flat_key(&k, key, sizeof key);
    if (!key[0]) continue;
    char address[160];
    snprintf(address, 128, "/quillmar/%s/s/%s", ctl->app, key);
    wick_ctl_msg m;
    if (v.type == WICK_JSON_STRING) {
      char text[512];
      string_of(&v, text, sizeof text);
      wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, address, ",s");
      wick_ctl_msg_string(&m, text);
    } else {
      double d = 0;
      bool b = false;
      if (v.type == WICK_JSON_BOOL) {
        wick_json_get_bool(&v, &b);
        d = b ? 1 : 0;
      } else if (!wick_json_get_double(&v, &d)) {
        continue;
      }
      wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, address, ",f");
      wick_ctl_msg_float(&m, (float)d);
    }
    // Only private members cost a socket lookup. The listener's answer is cached for this push; a
    // peer's is asked for each time.
    bool only_ours = is_private(ctl, &k);
    if (!only_ours || listener_ours(ctl, &listener, PLAT_UDP_LOOPBACK))
      wick_ctl_send_msg(ctl, &m, PLAT_UDP_LOOPBACK, ctl->listener_port);
    if (ctl->lan)
      for (int i = 0; i < WICK_CTL_PEERS; i++)
        if (peer_live(ctl, i) && (!only_ours || receiver_ours(ctl, ctl->peers[i].addr, ctl->listener_port)))
          wick_ctl_send_msg(ctl, &m, ctl->peers[i].addr, ctl->listener_port);
  }
}

// Sends the state when it changed or was requested: first the whole text to each destination, then
// the flat values. ctl->last_state serves the next comparison and describe, and is updated whether
// or not the sends succeed.
void wick_ctl_publish_state(wick_ctl *ctl, const char *state) {
  if (!ctl || ctl->sock < 0 || !state) return;
  size_t n = strlen(state);
  if (n >= WICK_CTL_STATE) return;
  if (!ctl->state_requested && strcmp(state, ctl->last_state) == 0) return;
  // Must be worked out before the next lines clear the request and overwrite last_state. The old
  // text is copied to prev for the same reason: push_flat compares against it later.
  bool all = ctl->state_requested || !ctl->last_state[0];
  ctl->state_requested = 0;
  static thread_local char prev[WICK_CTL_STATE];
  memcpy(prev, ctl->last_state, sizeof prev);
  memcpy(ctl->last_state, state, n + 1);

  // Each destination gets the whole state when its receivers are this user's, else the open one.
  static thread_local char redacted[WICK_CTL_STATE + 64];
  const char *open = redact(ctl, state, redacted, sizeof redacted);
  char a[96];
  address_of(ctl, a, sizeof a, "state");
  auto send_state = [&](uint32_t addr) {
    // When open is state itself there is nothing to replace and the socket lookup is skipped. A
    // null open means the replaced text did not fit; a destination not shown to be this user's
    // then gets nothing.
    const char *text = open == state || receiver_ours(ctl, addr, ctl->feedback_port) ? state : open;
    if (!text) return;
    wick_ctl_msg m;
    wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, a, ",s");
    wick_ctl_msg_string(&m, text);
    wick_ctl_send_msg(ctl, &m, addr, ctl->feedback_port);
  };
  for (int i = 0; i < WICK_CTL_PEERS; i++)
    if (peer_live(ctl, i)) send_state(ctl->peers[i].addr);
  send_state(PLAT_UDP_LOOPBACK_BCAST);
  if (ctl->lan) send_state(PLAT_UDP_BCAST);
  // Gets the full state and not the open text, because push_flat decides about private members for
  // each receiver itself.
  push_flat(ctl, state, prev, all);
}
