// OSC 1.0 packet parsing and routing of an address to a command name with JSON arguments.
//
// Limits of outside input (each datagram is untrusted):
//   packet      at least 8 bytes; bundles at most 4 deep, first element only
//   address     shorter than 256 bytes; type tags shorter than 32 bytes, starting with ","
//   arguments   at most 8 collected; strings shorter than 2,048 bytes
//   routes      at most 4 captures of fewer than 64 bytes; at most 12 values per route
#include "kit/services/wick_ctl_internal.h"
#include "kit/ui/wick_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxDepth = 4;
constexpr int kMaxAddress = 256;
constexpr int kMaxTags = 32;
constexpr int kMaxArgs = 8;
constexpr int kMaxCaptures = 4;
// Equals kMaxCaptures + kMaxArgs (4 + 8), so the captures and arguments of one packet always fit.
constexpr int kMaxValues = 12;
constexpr int kCaptureLen = 64;
constexpr int kKeyQuote = 512;
constexpr int kRouteObject = 2016;

// One collected argument in two forms: text is ready to paste into JSON, while num or raw serves
// the bool conversion of routes. With neither flag set it is a null, and raw is valid only with
// is_str.
struct arg {
  char text[WICK_CTL_ARGS];  // JSON text
  bool is_num;
  double num;
  bool is_str;               // a JSON string; raw holds its bytes
  char raw[WICK_CTL_ARGS];
};

// What read_args leaves for one packet. The unescaped first_string lets fn_args take a JSON object
// sent as text, even when its escaped form was too long to be collected.
struct scratch {
  arg args[kMaxArgs];
  int count;
  char first_string[WICK_CTL_ARGS];  // raw text of a string read before any argument was collected
  bool has_first_string;
};

uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint64_t be64(const uint8_t *p) { return (uint64_t)be32(p) << 32 | be32(p + 4); }
int align4(int n) { return (n + 3) & ~3; }

const uint8_t *find_nul(const uint8_t *p, int n) { return (const uint8_t *)memchr(p, 0, (size_t)n); }

bool starts(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

void set_args(wick_ctl_cmd *cmd, const char *json) { snprintf(cmd->args, sizeof cmd->args, "%s", json); }

void set_name(wick_ctl_cmd *cmd, const char *name, size_t n) {
  if (n > sizeof cmd->name - 1) n = sizeof cmd->name - 1;
  memcpy(cmd->name, name, n);
  cmd->name[n] = 0;
}

// A string argument: a finite decimal number becomes a number, anything else a JSON string.
bool take_string(arg *a, const char *s, size_t n) {
  double v;
  // "12.50" becomes the number 12.5. The text gets 9 significant digits while num keeps the full
  // double; an empty string skips this and is quoted.
  if (n > 0 && wick_ctl_read_decimal(s, n, &v)) {
    wick_ctl_number_text(a->text, sizeof a->text, v, 9);
    a->is_num = true;
    a->num = v;
    return true;
  }
  if (wick_ctl_json_quote(a->text, (int)sizeof a->text, s) <= 0) return false;
  a->is_str = true;
  memcpy(a->raw, s, n + 1);
  return true;
}

// Walks the tags after the comma and moves off through the argument bytes in step. Data that runs
// out, an unterminated string or an unsupported tag ends the walk; the arguments collected so far
// stay valid.
void read_args(const uint8_t *p, int len, int off, const char *tags, scratch *sc) {
  for (const char *t = tags + 1; *t; t++) {
    arg tmp;
    arg *a = sc->count < kMaxArgs ? &sc->args[sc->count] : &tmp;  // past 8: read and dropped
    a->is_num = a->is_str = false;
    a->num = 0;
    bool collected = true;
    switch (*t) {
      case 'i':
        if (off + 4 > len) return;
        a->num = (int32_t)be32(p + off);
        snprintf(a->text, sizeof a->text, "%d", (int32_t)be32(p + off));
        a->is_num = true;
        off += 4;
        break;
      case 'h':
        if (off + 8 > len) return;
        // Beyond 2^53 num may round while text keeps the exact digits: 9007199254740993 prints in
        // full, but num holds 9007199254740992.
        a->num = (double)(int64_t)be64(p + off);
        snprintf(a->text, sizeof a->text, "%lld", (long long)(int64_t)be64(p + off));
        a->is_num = true;
        off += 8;
        break;
      case 'f': {
        if (off + 4 > len) return;
        uint32_t bits = be32(p + off);
        float f;
        memcpy(&f, &bits, 4);
        // A NaN or infinity has no JSON number: it becomes null, not a number.
        wick_ctl_number_text(a->text, sizeof a->text, f, 9);
        a->is_num = std::isfinite(f);
        a->num = a->is_num ? f : 0;
        off += 4;
        break;
      }
      case 'd': {
        if (off + 8 > len) return;
        uint64_t bits = be64(p + off);
        double d;
        memcpy(&d, &bits, 8);
        wick_ctl_number_text(a->text, sizeof a->text, d, 17);
        a->is_num = std::isfinite(d);
        a->num = a->is_num ? d : 0;
        off += 8;
        break;
      }
      // These tags carry no bytes, so off stays. Being is_num with 1 or 0 lets a bool parameter
      // read them, while text keeps the JSON literal.
      case 'T': snprintf(a->text, sizeof a->text, "true"); a->is_num = true; a->num = 1; break;
      case 'F': snprintf(a->text, sizeof a->text, "false"); a->is_num = true; a->num = 0; break;
      case 'N': snprintf(a->text, sizeof a->text, "null"); break;
      case 'I': collected = false; break;
      case 's':
      case 'S': {
        if (off >= len) return;
        const uint8_t *nul = find_nul(p + off, len - off);
        if (!nul) return;
        size_t n = (size_t)(nul - (p + off));
        if (n >= WICK_CTL_ARGS) return;
        const char *s = (const char *)(p + off);
        if (sc->count == 0 && !sc->has_first_string) {
          memcpy(sc->first_string, s, n + 1);
          sc->has_first_string = true;
        }
        off = align4(off + (int)n + 1);
        // A string whose escaped form does not fit is dropped; reading goes on.
        if (!take_string(a, s, n)) collected = false;
        break;
      }
      default: return;  // blobs, time tags, characters, colours, MIDI, arrays end the reading
    }
    if (collected && a != &tmp) sc->count++;
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Arguments of "fn/" and the flow commands.
bool fn_args(const scratch &sc, wick_ctl_cmd *cmd) {
  if (sc.has_first_string && sc.first_string[0]) {
    const char *s = sc.first_string;
    while (is_blank(*s)) s++;
    // Text that starts like an object is taken as the arguments themselves. If it does not parse
    // as one, the command gets {} and the text is not wrapped as a value.
    if (*s == '{') {
      wick_json_value v;
      bool object = wick_json_parse(sc.first_string, strlen(sc.first_string), &v, nullptr, 0) &&
                    v.type == WICK_JSON_OBJECT;
      set_args(cmd, object ? sc.first_string : "{}");
      return true;
    }
  }
  if (sc.count == 0) {
    set_args(cmd, "{}");
    return true;
  }
  int n = snprintf(cmd->args, sizeof cmd->args, "{\"value\":%s}", sc.args[0].text);
  return n > 0 && n < (int)sizeof cmd->args;  // never a cut object
}

bool match_route(const wick_ctl_route *r, const char *path, const scratch &sc, wick_ctl_cmd *cmd) {
  if (!r->pattern || !r->command) return false;
  const char *pp = r->pattern, *sp = path;
  char captures[kMaxCaptures][kCaptureLen];
  int ncap = 0;
  for (;;) {
    size_t pl = strcspn(pp, "/"), sl = strcspn(sp, "/");
    // A star counts only as a whole segment; "a*" is compared literally. A segment of 64 bytes or
    // more fails the match instead of being cut.
    if (pl == 1 && pp[0] == '*') {
      if (ncap >= kMaxCaptures || sl >= (size_t)kCaptureLen) return false;
      memcpy(captures[ncap], sp, sl);
      captures[ncap][sl] = 0;
      ncap++;
    } else if (pl != sl || memcmp(pp, sp, pl) != 0) {
      return false;
    }
    pp += pl;
    sp += sl;
    if (!*pp && !*sp) break;
    if (*pp != '/' || *sp != '/') return false;
    pp++;
    sp++;
  }

  // Values: the captures, then the collected arguments.
  struct value { const char *text; bool is_num; double num; bool is_str; const char *raw; };
  value vals[kMaxValues];
  char cap_text[kMaxCaptures][kCaptureLen * 6 + 3];
  int nv = 0;
  for (int i = 0; i < ncap && nv < kMaxValues; i++) {
    double v;
    value &x = vals[nv];
    x = value{cap_text[i], false, 0, false, captures[i]};
    if (captures[i][0] && wick_ctl_read_decimal(captures[i], strlen(captures[i]), &v)) {
      wick_ctl_number_text(cap_text[i], sizeof cap_text[i], v, 9);
      x.is_num = true;
      x.num = v;
    } else if (wick_ctl_json_quote(cap_text[i], (int)sizeof cap_text[i], captures[i]) > 0) {
      x.is_str = true;
    } else {
      // nv stays, so the next value takes this slot and with it this value's parameter name.
      continue;  // left out
    }
    nv++;
  }
  for (int i = 0; i < sc.count && nv < kMaxValues; i++) {
    const arg &a = sc.args[i];
    vals[nv++] = value{a.text, a.is_num, a.num, a.is_str, a.raw};
  }

  char obj[WICK_CTL_ARGS];
  int len = 0;
  obj[len++] = '{';
  bool first = true;
  const char *e = r->params ? r->params : "";
  int vi = 0;
  // Ends with whichever runs out first: names without a value get no member, and values beyond the
  // names are ignored.
  while (*e && vi < nv) {
    size_t el = strcspn(e, ",");
    const value &x = vals[vi++];
    if (el < 48) {
      char name[48];
      memcpy(name, e, el);
      name[el] = 0;
      char *colon = strchr(name, ':');
      bool as_bool = false;
      if (colon) {
        as_bool = strcmp(colon + 1, "bool") == 0;
        *colon = 0;
      }
      char qname[48 * 6 + 3];
      if (wick_ctl_json_quote(qname, (int)sizeof qname, name) <= 0) return false;
      const char *text = x.text;
      if (as_bool) {
        // A number is true unless it is 0, so the string "1" counts through its decimal reading.
        // Other strings are compared exactly: "on" is true, "On" and "off" are false, and so is a
        // null.
        bool on = x.is_num ? x.num != 0
                           : x.is_str && (!strcmp(x.raw, "on") || !strcmp(x.raw, "true") || !strcmp(x.raw, "yes"));
        text = on ? "true" : "false";
      }
      int n = snprintf(obj + len, sizeof obj - (size_t)len, "%s%s:%s", first ? "" : ",", qname, text);
      if (n < 0 || len + n >= kRouteObject) return false;
      len += n;
      first = false;
    }
    e += el;
    if (*e == ',') e++;
  }
  if (r->pre_confirmed) {
    int n = snprintf(obj + len, sizeof obj - (size_t)len, "%s\"confirm\":true", first ? "" : ",");
    if (n < 0 || len + n >= kRouteObject) return false;
    len += n;
  }
  obj[len++] = '}';
  obj[len] = 0;
  set_name(cmd, r->command, strlen(r->command));
  set_args(cmd, obj);
  return true;
}

// The command path of an address, or null when the address is not for this application.
const char *reduce(const wick_ctl *ctl, const char *address) {
  // The order matters: the family test must come before the bare form, which would otherwise
  // accept another application's address as a path. For an app named "x", "/quillmar/x/ping",
  // "/x/ping" and "/ping" all give "ping".
  char prefix[64];
  snprintf(prefix, sizeof prefix, "/quillmar/%s/", ctl->app);
  if (starts(address, prefix)) return address + strlen(prefix);
  if (starts(address, "/quillmar/")) return nullptr;  // another application of the family
  snprintf(prefix, sizeof prefix, "/%s/", ctl->app);
  if (ctl->app[0] && starts(address, prefix)) return address + strlen(prefix);
  if (address[0] == '/' && address[1]) return address + 1;
  return nullptr;
}

// Built-in paths are tried first, the application's routes last. Read cmd only after COMMAND or
// CONFIRM: ping returns before touching it, and a dropped packet may leave it partly filled.
int parse_packet(const wick_ctl *ctl, const uint8_t *p, int len, int depth, wick_ctl_cmd *cmd) {
  if (len < 8) return WICK_CTL_NOTHING;
  // A bundle is the 8-byte marker, an 8-byte time tag that is ignored, a 4-byte element size at 16
  // and the element at 20.
  if (len >= 16 && memcmp(p, "#bundle", 8) == 0) {
    if (len < 20 || depth + 1 > kMaxDepth) return WICK_CTL_NOTHING;
    uint32_t size = be32(p + 16);
    // Compared unsigned, so a size of 2^31 or more is refused before the cast to int could make it
    // negative.
    if (size == 0 || size > (uint32_t)(len - 20)) return WICK_CTL_NOTHING;
    return parse_packet(ctl, p + 20, (int)size, depth + 1, cmd);
  }
  const uint8_t *nul = find_nul(p, len);
  if (!nul || nul - p >= kMaxAddress) return WICK_CTL_NOTHING;
  const char *address = (const char *)p;
  int tag_off = align4((int)(nul - p) + 1);
  const char *tags = ",";
  int arg_off = len;
  if (tag_off < len) {
    const uint8_t *tnul = find_nul(p + tag_off, len - tag_off);
    if (!tnul || tnul - (p + tag_off) >= kMaxTags || p[tag_off] != ',') return WICK_CTL_NOTHING;
    tags = (const char *)(p + tag_off);
    arg_off = align4((int)(tnul - p) + 1);
  }
  const char *path = reduce(ctl, address);
  if (!path) return WICK_CTL_NOTHING;
  if (!strcmp(path, "ping")) return WICK_CTL_PING;

  static thread_local scratch sc;  // 32 KiB: kept off the stack
  // sc still holds this thread's previous packet, so both fields must be reset before read_args.
  sc.count = 0;
  sc.has_first_string = false;
  read_args(p, len, arg_off, tags, &sc);

  cmd->kind = 0;
  cmd->page = 0;
  set_args(cmd, "{}");
  if (!strcmp(path, "state") || !strcmp(path, "describe")) {
    set_name(cmd, path, strlen(path));
    return WICK_CTL_COMMAND;
  }
  if (!strcmp(path, "confirm")) {
    if (sc.count == 0) return WICK_CTL_NOTHING;
    set_name(cmd, "confirm", 7);
    int n = snprintf(cmd->args, sizeof cmd->args, "{\"nonce\":%s}", sc.args[0].text);
    return n > 0 && n < (int)sizeof cmd->args ? WICK_CTL_CONFIRM : WICK_CTL_NOTHING;
  }
  if (!strcmp(path, "describe/app") || !strcmp(path, "describe/app/json")) {
    set_name(cmd, "describe", 8);
    // "describe/app" has 12 characters, so path[12] is the NUL for the one-line form (1) and a
    // slash for the JSON form (2).
    cmd->kind = path[12] ? 2 : 1;
    return WICK_CTL_COMMAND;
  }
  // One segment only; "s/a/b" goes on to the routes. "s/gain" with 0.5 gives state.set
  // {"key":"gain","value":0.5}, and without an argument state.get {"key":"gain"}.
  if (starts(path, "s/") && path[2] && !strchr(path + 2, '/')) {
    char key[kKeyQuote];
    if (wick_ctl_json_quote(key, (int)sizeof key, path + 2) <= 0) return WICK_CTL_NOTHING;
    int n;
    if (sc.count > 0) {
      set_name(cmd, "state.set", 9);
      n = snprintf(cmd->args, sizeof cmd->args, "{\"key\":%s,\"value\":%s}", key, sc.args[0].text);
    } else {
      set_name(cmd, "state.get", 9);
      n = snprintf(cmd->args, sizeof cmd->args, "{\"key\":%s}", key);
    }
    return n > 0 && n < (int)sizeof cmd->args ? WICK_CTL_COMMAND : WICK_CTL_NOTHING;
  }
  if (starts(path, "fn/") && path[3]) {
    // Refused instead of cut, because a shortened name could be another command.
    if (strlen(path + 3) >= WICK_CTL_NAME) return WICK_CTL_NOTHING;
    set_name(cmd, path + 3, strlen(path + 3));
    return fn_args(sc, cmd) ? WICK_CTL_COMMAND : WICK_CTL_NOTHING;
  }
  if (!strcmp(path, "flow/on") || !strcmp(path, "flow/mark")) {
    set_name(cmd, path[5] == 'o' ? "flow.on" : "flow.mark", path[5] == 'o' ? 7 : 9);
    return fn_args(sc, cmd) ? WICK_CTL_COMMAND : WICK_CTL_NOTHING;
  }
  // The first match wins. A route whose object does not fit counts as no match, and the next one
  // is tried.
  for (int i = 0; i < ctl->route_count; i++)
    if (match_route(&ctl->routes[i], path, sc, cmd)) return WICK_CTL_COMMAND;
  return WICK_CTL_NOTHING;
}

}  // namespace

// The label is taken before parsing, so a dropped packet can still have one; for a bundle it is
// "#bundle". label needs room for 160 bytes.
int wick_ctl_parse(const wick_ctl *ctl, const uint8_t *data, int len, wick_ctl_cmd *cmd, char *label) {
  if (label) {
    label[0] = 0;
    if (data && len > 0) {
      const uint8_t *nul = find_nul(data, len);
      if (nul && nul - data < 160) memcpy(label, data, (size_t)(nul - data) + 1);
    }
  }
  if (!ctl || !data || !cmd) return WICK_CTL_NOTHING;
  return parse_packet(ctl, data, len, 0, cmd);
}

// --- Numbers ---------------------------------------------------------------------------------

bool wick_ctl_read_decimal(const char *s, size_t n, double *out) {
  // Grammar: [+-] digits [. digits] [(e|E) [+-] digits], at least one digit before the exponent.
  size_t i = 0, digits = 0;
  // The form is checked before strtod, which would also take hex, "inf" and "nan". Digits may
  // stand on either side of the point: ".5" and "5." pass, "." does not.
  if (i < n && (s[i] == '+' || s[i] == '-')) i++;
  while (i < n && s[i] >= '0' && s[i] <= '9') i++, digits++;
  if (i < n && s[i] == '.') {
    i++;
    while (i < n && s[i] >= '0' && s[i] <= '9') i++, digits++;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < n && (s[i] == '+' || s[i] == '-')) i++;
    size_t ed = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') i++, ed++;
    if (ed == 0) return false;
  }
  // Trailing characters refuse the text, so "12px" stays a string. strtod needs a NUL that s may
  // lack at n, hence the copy; n below 400 leaves room for it.
  if (i != n || n >= 400) return false;
  char tmp[400];
  memcpy(tmp, s, n);
  tmp[n] = 0;
  double v = strtod(tmp, nullptr);
  if (!std::isfinite(v)) return false;  // 1e999
  if (out) *out = v;
  return true;
}

void wick_ctl_number_text(char *dst, size_t cap, double v, int digits) {
  if (!std::isfinite(v))
    snprintf(dst, cap, "null");
  else
    snprintf(dst, cap, "%.*g", digits, v);
}
