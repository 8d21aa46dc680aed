#include "app/history.h"

#include "app/app_state.h"
#include "app/json_text.h"
#include "app/session.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

place_record *g_history = nullptr;
int g_history_count = 0;

namespace {

std::string g_path;
bool g_migrated = false;
plat_file_id g_noted{};
void (*g_clear_hook)(void *) = nullptr;
void *g_clear_user = nullptr;
bool g_refusal_told = false;  // the failed append was said on standard error

void ensure_path(void) {
  if (g_path.empty()) g_path = plat_join(plat_family_dir(), "wickpane-history.jsonl");
}

bool begins(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

void note_identity(void) { g_noted = plat_file_identity(g_path); }

void make_parent(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) plat_make_dirs(path.substr(0, slash));
}

// The last line feed in base[0, n), or null.
const char *last_lf(const char *base, size_t n) {
  while (n > 0)
    if (base[--n] == '\n') return base + n;
  return nullptr;
}

// Addresses already taken during one load, by hash (the list itself stays the source of truth).
struct seen_set {
  static constexpr size_t kSlots = 1024;  // a power of two above HISTORY_MAX
  int32_t slot[kSlots];
  seen_set() { std::memset(slot, -1, sizeof slot); }
  static uint32_t hash(const char *s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ (uint8_t)*s) * 16777619u;
    return h;
  }
  // True when url is already in list[0..]; otherwise remembers index as its place.
  bool check_insert(const char *url, const place_record *list, int index) {
    for (size_t i = hash(url) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      if (slot[i] < 0) {
        slot[i] = index;
        return false;
      }
      if (std::strcmp(list[slot[i]].url, url) == 0) return true;
    }
  }
};

// The values of the members a visit line may have, found in one pass over its members in order.
struct line_members {
  const char *url = nullptr, *title = nullptr, *t = nullptr;
};

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool key_equals(const char *k, const char *k_end, const char *name) {
  size_t n = std::strlen(name);
  const char *inner = k + 1, *inner_end = k_end - 1;  // between the quotes
  if (inner_end >= inner && !std::memchr(inner, '\\', (size_t)(inner_end - inner)))
    return (size_t)(inner_end - inner) == n && std::memcmp(inner, name, n) == 0;
  char key[16];
  return json_decode_string(k, key, sizeof key, k_end) == n && std::memcmp(key, name, n) == 0;
}

// A line counts when, after white space, it begins {" ; its members are scanned while each begins
// with a quote, one comma (and white space) between them.
bool scan_line(const char *p, const char *end, line_members *m) {
  while (p < end && is_ws(*p)) ++p;
  if (end - p < 2 || p[0] != '{' || p[1] != '"') return false;
  ++p;
  while (p < end && *p == '"') {
    const char *k_end = json_skip_value(p, end);
    const char *v = k_end;
    while (v < end && is_ws(*v)) ++v;
    if (v >= end || *v != ':') break;
    ++v;
    while (v < end && is_ws(*v)) ++v;
    if (v >= end) break;
    if (!m->url && key_equals(p, k_end, "url")) m->url = v;
    else if (!m->title && key_equals(p, k_end, "title")) m->title = v;
    else if (!m->t && key_equals(p, k_end, "t")) m->t = v;
    p = json_skip_value(v, end);
    while (p < end && is_ws(*p)) ++p;
    if (p < end && *p == ',') ++p;
    while (p < end && is_ws(*p)) ++p;
  }
  return m->url && *m->url == '"';
}

}  // namespace

void history_set_path(const std::string &path) {
  g_path = path;
  g_migrated = false;
  g_noted = plat_file_id{};
}

const std::string &history_path(void) {
  ensure_path();
  return g_path;
}

void history_migrate_txt(void) {
  ensure_path();
  if (g_migrated) return;
  g_migrated = true;
  if (g_path.size() < 6 || plat_file_exists(g_path)) return;
  std::string old = g_path.substr(0, g_path.size() - 6) + ".txt";
  std::string text;
  if (plat_file_read(old, &text, HISTORY_MIGRATE_MAX) != PLAT_READ_OK) return;
  char now[32];
  utc_timestamp(now, sizeof now);
  std::string out;
  size_t end = text.size();
  while (end > 0) {  // newest (last) line first
    size_t start = text.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(start, end - start);
    end = start > 0 ? start - 1 : 0;
    std::string clean;
    for (char c : line)
      if (c != '\r' && c != '\n' && c != 0) clean.push_back(c);
    if (!clean.empty()) {
      out += "{\"t\":\"";
      out += now;
      out += "\",\"url\":";
      json_append_string(&out, clean.c_str());
      out += ",\"title\":\"\"}\n";
    }
    if (start == 0) break;
  }
  make_parent(g_path);
  if (plat_file_replace(g_path, out)) plat_file_delete(old);
}

void history_load(void) {
  history_migrate_txt();
  if (!g_history) {
    g_history = new (std::nothrow) place_record[HISTORY_MAX]();
    if (!g_history) return;
  }
  plat_file_id id = plat_file_identity(g_path);
  std::string tail;
  if (!id.exists) {
    g_history_count = 0;
    g_noted = id;
    return;
  }
  // A file that is there but cannot be read (or is no regular file) keeps the list as it was.
  if (plat_file_read_tail(g_path, &tail, HISTORY_TAIL_BYTES) != PLAT_READ_OK) return;
  g_noted = id;
  g_history_count = 0;
  seen_set *seen = new (std::nothrow) seen_set;
  if (!seen) return;
  const char *base = tail.data();
  size_t end = tail.size();
  while (end > 0 && g_history_count < HISTORY_MAX) {
    const char *nl = last_lf(base, end);
    size_t start = nl ? (size_t)(nl - base) + 1 : 0;
    size_t stop = end;
    while (stop > start && (base[stop - 1] == '\r' || base[stop - 1] == '\n')) --stop;
    place_record *rec = &g_history[g_history_count];
    line_members m;
    const char *line_end = base + stop;
    // The address first: a line of a place already taken costs no more than that.
    if (stop > start && scan_line(base + start, line_end, &m) &&
        json_decode_string(m.url, rec->url, sizeof rec->url, line_end) > 0 &&
        !seen->check_insert(rec->url, g_history, g_history_count)) {
      rec->title[0] = rec->time[0] = 0;
      if (m.title && *m.title == '"') json_decode_string(m.title, rec->title, sizeof rec->title, line_end);
      if (m.t && *m.t == '"') json_decode_string(m.t, rec->time, sizeof rec->time, line_end);
      ++g_history_count;
    }
    if (start == 0) break;
    end = start - 1;
  }
  delete seen;
}

bool history_file_changed(void) { return !(plat_file_identity(history_path()) == g_noted); }

int history_find(const char *url) {
  if (!g_history || !url) return -1;
  for (int i = 0; i < g_history_count; ++i)
    if (std::strcmp(g_history[i].url, url) == 0) return i;
  return -1;
}

void history_add(const char *url, const char *title) {
  if (app_private || !g_history || !url) return;
  if (!begins(url, "http://") && !begins(url, "https://") && !begins(url, "file://")) return;
  if (std::strlen(url) >= sizeof(place_record::url)) return;
  if (history_file_changed()) history_load();
  if (!g_history) return;

  place_record rec{};
  std::memcpy(rec.url, url, std::strlen(url) + 1);
  if (title) {
    std::strncpy(rec.title, title, sizeof rec.title - 1);
    utf8_cut_partial_tail(rec.title);
  }
  utc_timestamp(rec.time, sizeof rec.time);

  std::string line = "{\"t\":\"";
  line += rec.time;
  line += "\",\"url\":";
  json_append_string(&line, rec.url);
  line += ",\"title\":";
  json_append_string(&line, rec.title);
  line += "}\n";
  make_parent(g_path);
  if (plat_file_append(g_path, line.data(), line.size())) {
    note_identity();
    g_refusal_told = false;
  } else if (!g_refusal_told) {
    // A link or anything but a regular file is never written through; the visit stays in memory.
    std::fprintf(stderr, "wickpane: history: visits are not saved: %s is not a regular file that can be written\n",
                 g_path.c_str());
    g_refusal_told = true;
  }

  int i = history_find(rec.url);
  if (i < 0) {
    i = g_history_count < HISTORY_MAX ? g_history_count++ : HISTORY_MAX - 1;  // the oldest falls off
  }
  std::memmove(&g_history[1], &g_history[0], sizeof(place_record) * (size_t)i);
  g_history[0] = rec;
}

void history_clear(void) {
  ensure_path();
  make_parent(g_path);
  plat_file_replace(g_path, "", 0);
  g_history_count = 0;
  if (g_clear_hook) g_clear_hook(g_clear_user);
  note_identity();
}

void history_set_clear_hook(void (*fn)(void *user), void *user) {
  g_clear_hook = fn;
  g_clear_user = user;
}
