#include "app/settings.h"

#include "app/app_state.h"
#include "app/history.h"
#include "app/host/blocklist.h"
#include "app/host/imprints.h"
#include "app/session.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

app_settings g_settings;
wick_state g_state_table;

static settings_hooks g_hooks;
static std::string g_path;
static bool g_hold_writes, g_write_held;
static plat_file_id g_file_id;

void settings_set_hooks(const settings_hooks *hooks) { g_hooks = hooks ? *hooks : settings_hooks{}; }

const std::string &settings_path(void) { return g_path; }

void settings_defaults(void) {
  app_settings &s = g_settings;
  s = app_settings{};
  snprintf(s.home, sizeof s.home, "%s", SETTINGS_DEFAULT_HOME);
  s.on_start = 0;
  s.search = 0;
  s.reveal = 5;
  s.esc_bar = s.kit_cursor = s.vantrel_media = s.zelk_start = s.mcp = 1;
  s.ms_checks = 0;
  s.trackers = 3;
  s.send_crashes = s.bg_calls = 0;
  s.blocklist = s.imprints = s.updates = 1;
  s.passwords = 0;
  s.fiz_voice = 1;
}

// Control bytes never reach the file: a CR or LF would start a line of its own.
static void strip_controls(char *text) {
  char *w = text;
  for (const char *r = text; *r; r++)
    if ((unsigned char)*r >= 32 && *r != 127) *w++ = *r;
  *w = 0;
}

// --- The file --------------------------------------------------------------------------------

// "key=" followed by an integer (leading blanks and a sign allowed, digits required, the rest ignored).
static bool int_after(const char *line, const char *key, long *out) {
  size_t n = strlen(key);
  if (strncmp(line, key, n) != 0) return false;
  char *end = nullptr;
  errno = 0;
  long v = strtol(line + n, &end, 10);
  if (end == line + n) return false;
  if (errno == ERANGE) v = v < 0 ? -1 : 1;  // far out of range: still "a number", clamped below
  *out = v;
  return true;
}

static void read_line(const char *line) {
  app_settings &s = g_settings;
  long v;
  auto flag = [&](const char *key, uint8_t *dst) {
    if (!int_after(line, key, &v)) return false;
    *dst = v != 0;
    return true;
  };
  if (!strncmp(line, "home=", 5)) {
    // Cleaned first: a value of control bytes only is as empty as "home=" and keeps the current page.
    char home[sizeof s.home];
    snprintf(home, sizeof home, "%s", line + 5);
    strip_controls(home);
    if (home[0]) memcpy(s.home, home, sizeof home);
    return;
  }
  if (int_after(line, "on_start=", &v)) {
    s.on_start = v == 1 ? 1 : 0;
    return;
  }
  if (int_after(line, "search=", &v)) {
    s.search = v >= 0 && v <= 3 ? (int32_t)v : 0;
    return;
  }
  if (!strncmp(line, "reveal=", 7)) {
    char *end = nullptr;
    double f = strtod(line + 7, &end);
    // NOTE: "nan" and "inf" read as numbers; no clamp would catch them, so they are ignored.
    if (end != line + 7 && std::isfinite(f)) s.reveal = (float)(f < 1 ? 1 : f > 40 ? 40 : f);
    return;
  }
  if (flag("esc_bar=", &s.esc_bar) || flag("kit_cursor=", &s.kit_cursor) || flag("vantrel_media=", &s.vantrel_media) ||
      flag("zelk_start=", &s.zelk_start) || flag("mcp=", &s.mcp) || flag("ms_checks=", &s.ms_checks) ||
      flag("passwords=", &s.passwords) || flag("fiz_voice=", &s.fiz_voice))
    return;
  if (int_after(line, "trackers=", &v)) {
    s.trackers = (int32_t)(v < 0 ? 0 : v > 3 ? 3 : v);
    return;
  }
  if (flag("send_crashes=", &s.send_crashes) || flag("bg_calls=", &s.bg_calls) || flag("blocklist=", &s.blocklist) ||
      flag("imprints=", &s.imprints) || flag("updates=", &s.updates))
    return;
  if (!strncmp(line, "seen_ver=", 9)) {
    snprintf(s.seen_ver, sizeof s.seen_ver, "%s", line + 9);
    return;
  }
}

void settings_read(void) {
  std::string text;
  if (plat_file_read(g_path, &text, 1u << 20) != PLAT_READ_OK) return;
  g_settings.file_existed = true;
  for (std::string &line : plat_text_lines(text)) {
    size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    if (line.size() > 699) line.resize(699);
    read_line(line.c_str());
  }
  g_file_id = plat_file_identity(g_path);
}

bool settings_write(void) {
  const app_settings &s = g_settings;
  char home[sizeof s.home], seen[sizeof s.seen_ver];
  memcpy(home, s.home, sizeof home);
  memcpy(seen, s.seen_ver, sizeof seen);
  home[sizeof home - 1] = seen[sizeof seen - 1] = 0;
  strip_controls(home);
  strip_controls(seen);
  char text[2048];
  int n = snprintf(text, sizeof text,
                   "home=%s\r\non_start=%d\r\nsearch=%d\r\nreveal=%.0f\r\nesc_bar=%d\r\nkit_cursor=%d\r\n"
                   "vantrel_media=%d\r\nzelk_start=%d\r\nmcp=%d\r\nms_checks=%d\r\ntrackers=%d\r\nsend_crashes=%d\r\n"
                   "bg_calls=%d\r\nblocklist=%d\r\nimprints=%d\r\nupdates=%d\r\npasswords=%d\r\nfiz_voice=%d\r\n"
                   "seen_ver=%s\r\n",
                   home, s.on_start, s.search, (double)s.reveal, s.esc_bar, s.kit_cursor, s.vantrel_media,
                   s.zelk_start, s.mcp, s.ms_checks, s.trackers, s.send_crashes, s.bg_calls, s.blocklist, s.imprints,
                   s.updates, s.passwords, s.fiz_voice, seen);
  if (n < 0 || n >= (int)sizeof text) return false;
  if (!plat_file_replace(g_path, text, (size_t)n)) return false;
  g_file_id = plat_file_identity(g_path);
  return true;
}

bool settings_poll_file(void) {
  plat_file_id now = plat_file_identity(g_path);
  if (now == g_file_id) return false;
  settings_read();
  g_file_id = now;
  if (g_hooks.page_privacy) g_hooks.page_privacy(g_settings.ms_checks, g_settings.trackers, g_hooks.user);
  if (g_hooks.page_passwords) g_hooks.page_passwords(g_settings.passwords, g_hooks.user);
  blocklist_load(g_settings.blocklist);
  imprints_load(g_settings.imprints, true);
  return true;
}

// --- Rows ------------------------------------------------------------------------------------

static const char *const kStartWith[] = {"WHERE YOU LEFT OFF", "HOME PAGE"};
static const char *const kEngines[] = {"DUCKDUCKGO", "GOOGLE", "BING", "BRAVE"};
static const char *const kScopes[] = {"WAVE", "FFT"};
static const char *const kTrackers[] = {"OFF", "BASIC", "BALANCED", "STRICT"};
static const char *const kTabs[] = {"BOOKMARKS", "HISTORY", "FILES"};

static void add_rows(void) {
  wick_state *t = &g_state_table;
  app_settings &s = g_settings;
  wick_state_add_choice(t, "START", "start.with", "OPEN WITH", &s.on_start, kStartWith, 2);
  wick_state_add_text(t, "START", "start.home", "HOME PAGE", s.home, sizeof s.home);
  wick_state_add_choice(t, "SEARCH", "search.engine", "SEARCH WITH", &s.search, kEngines, 4);
  wick_state_add_number(t, "BAR", "bar.reveal", "TOP EDGE", &s.reveal, 1, 40, 1, "px");
  wick_state_add_bool(t, "BAR", "bar.escape", "ESCAPE CALLS IT", &s.esc_bar);
  wick_state_add_bool(t, "LOOK", "look.cursor", "KIT CURSOR", &s.kit_cursor);
  wick_state_add_bool(t, "MEDIA", "media.vantrel", "VANTREL PLAYS FILES", &s.vantrel_media);
  // The layout file keeps the link scope and the library rows (loaded and saved by the layout).
  wick_state_add_choice(t, "MEDIA", "media.scope", "LINK SCOPE", &g_session.saved_scope, kScopes, 2);
  wick_state_add_bool(t, "ZELK", "zelk.start", "START ZELK", &s.zelk_start);
  wick_state_add_bool(t, "AGENTS", "agents.mcp", "MCP", &s.mcp);
  wick_state_add_bool(t, "PRIVACY", "privacy.checks", "MICROSOFT SITE CHECKS", &s.ms_checks);
  wick_state_add_choice(t, "PRIVACY", "privacy.trackers", "BLOCK TRACKERS", &s.trackers, kTrackers, 4);
  wick_state_add_bool(t, "PRIVACY", "privacy.blocklist", "BLOCK LIST", &s.blocklist);
  wick_state_add_bool(t, "PRIVACY", "privacy.crashes", "SEND CRASHES TO MICROSOFT", &s.send_crashes);
  wick_state_add_bool(t, "PRIVACY", "privacy.background", "ENGINE BACKGROUND CALLS", &s.bg_calls);
  wick_state_add_bool(t, "SITES", "imprints.on", "IMPRINTS", &s.imprints);
  wick_state_add_bool(t, "SITES", "sites.passwords", "SAVE PASSWORDS", &s.passwords);
  wick_state_add_bool(t, "FIZZET", "fizzet.voice", "SPEAKS", &s.fiz_voice);
  wick_state_add_bool(t, "UPDATES", "updates.auto", "AUTO UPDATE", &s.updates);
  wick_state_add_bool(t, "UPDATES", "updates.check", "CHECK NOW", &s.update_check);
  // NOTE: a bool is one byte holding 0 or 1, and the table writes only 0 or 1 through this pointer.
  wick_state_add_bool(t, "LIBRARY", "library.open", "SIDE PANEL", reinterpret_cast<uint8_t *>(&g_session.library_open));
  wick_state_add_choice(t, "LIBRARY", "library.tab", "SHOWS", &g_session.library_tab, kTabs, 3);
  int clear = wick_state_add_bool(t, "HISTORY", "history.clear", "CLEAR HISTORY", &s.history_clear);
  wick_state_set_flags(t, clear, false, true);
}

void settings_init(void) {
  settings_defaults();
  std::string dir = plat_family_dir();
  plat_make_dirs(dir);
  g_path = plat_join(dir, "wickpane-settings.ini");
  g_file_id = plat_file_id{};
  settings_read();
  if (strcmp(g_settings.seen_ver, APP_VERSION) != 0) {
    g_settings.just_updated = g_settings.file_existed;  // a first run is no update
    snprintf(g_settings.seen_ver, sizeof g_settings.seen_ver, "%s", APP_VERSION);
    settings_write();
  }
  // NOTE: the settings window's controls-panel view is initialised by the settings window itself.
  wick_state_init(&g_state_table, settings_apply, nullptr);
  add_rows();
}

// --- Applying --------------------------------------------------------------------------------

static void hand_privacy(void) {
  if (g_hooks.page_privacy) g_hooks.page_privacy(g_settings.ms_checks, g_settings.trackers, g_hooks.user);
}

void settings_block_all_tracking(void) {
  app_settings &s = g_settings;
  s.privacy_reset = 0;
  s.send_crashes = 0;
  s.ms_checks = 0;
  s.trackers = 3;
  s.bg_calls = 0;
  s.blocklist = 1;
  hand_privacy();
  blocklist_load(true);
  settings_write();
}

void settings_hold_writes(bool hold) {
  g_hold_writes = hold;
  if (hold || !g_write_held) return;
  g_write_held = false;
  settings_write();
}

// Each row carries out only what it needs: one slider step must not re-run the page's imprints.
void settings_apply(int row, int, void *) {
  app_settings &s = g_settings;
  const char *key = row >= 0 && row < g_state_table.count ? g_state_table.rows[row].key : "";
  bool write = true;
  if (!strcmp(key, "media.scope") || !strcmp(key, "library.open") || !strcmp(key, "library.tab")) {
    if (!strcmp(key, "media.scope") && g_hooks.media_scope) g_hooks.media_scope(g_session.saved_scope, g_hooks.user);
    write = false;  // not in this file: the layout saves them
    layout_dirty = true;
  } else if (!strcmp(key, "history.clear")) {
    if (s.history_clear) history_clear();
    s.history_clear = 0;
    write = false;
  } else if (!strcmp(key, "updates.check")) {
    bool wanted = s.update_check;
    s.update_check = 0;
    if (wanted && g_hooks.update_check) g_hooks.update_check(g_hooks.user);
    write = false;
  } else if (!strcmp(key, "updates.auto")) {
    if (g_hooks.set_auto_update) g_hooks.set_auto_update(s.updates, g_hooks.user);
  } else if (!strcmp(key, "privacy.checks") || !strcmp(key, "privacy.trackers")) {
    hand_privacy();
  } else if (!strcmp(key, "sites.passwords")) {
    if (g_hooks.page_passwords) g_hooks.page_passwords(s.passwords, g_hooks.user);
  } else if (!strcmp(key, "privacy.blocklist")) {
    blocklist_load(s.blocklist);
  } else if (!strcmp(key, "imprints.on")) {
    imprints_load(s.imprints, true);
  } else if (!strcmp(key, "start.home")) {
    // An empty home page (or one of control bytes only) would read back as the default at the next
    // start: it is the default now, so this window and the next agree.
    strip_controls(s.home);
    if (!s.home[0]) snprintf(s.home, sizeof s.home, "%s", SETTINGS_DEFAULT_HOME);
  }
  // privacy.crashes and privacy.background take effect when the page engine starts next.
  if (s.privacy_reset) {
    settings_block_all_tracking();
    write = false;
  }
  if (write && g_hold_writes)
    g_write_held = true;
  else if (write)
    settings_write();
  // The actions reset above and the home page cleaned: the table's shown text follows at once.
  if (key[0]) wick_state_scan(&g_state_table, g_state_table.rows[row].last_change);
}
