// Sections: answers and quoting; the describe table; the state answer; instance.*; places (history,
// bookmarks, library, private window); the command table; the control-service road.
#include "app/dispatch.h"

#include "app/app_exit.h"
#include "app/app_state.h"
#include "app/bookmarks.h"
#include "app/history.h"
#include "app/host/siteprefs.h"
#include "app/json_text.h"
#include "app/session.h"
#include "app/settings.h"
#include "kit/services/wick_ctl.h"
#include "kit/services/wick_state.h"
#include "platform/plat_process.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// Links to the running window, any of which may be null: each call here tests its pointer first
// and otherwise falls back to a default or an error answer.
static dispatch_hooks g_hooks;

// The struct is copied, so the caller's own may go away, but what `user` points to must outlive
// the hooks. Null clears them all.
void dispatch_set_hooks(const dispatch_hooks *hooks) { g_hooks = hooks ? *hooks : dispatch_hooks{}; }

// --- Answers and quoting ---------------------------------------------------------------------

static const char *kTooLong = "{\"ok\":false,\"error\":\"too long\"}";
static const char *kNotAvailable = "{\"ok\":false,\"error\":\"not available\"}";

// Copies a whole answer, or the error when it does not fit: a cut answer would be invalid JSON.
static const char *finish(const std::string &s, char *out, size_t cap) {
  // The literal is returned without touching `out`. Callers must therefore read the returned
  // pointer and not assume that the answer is in their buffer.
  if (!out || cap == 0) return kTooLong;
  // Strictly less, because the terminator needs a byte too: an answer of 99 bytes needs a cap of
  // 100.
  if (s.size() < cap) {
    memcpy(out, s.c_str(), s.size() + 1);
  } else {
    // If even the error doesn't fit, the buffer gets an empty string, so it is still terminated.
    snprintf(out, cap, "%s", strlen(kTooLong) < cap ? kTooLong : "");
  }
  return out;
}

static void put_str(std::string *s, const char *text) { json_append_string(s, text ? text : ""); }
static const char *tf(bool b) { return b ? "true" : "false"; }

static bool arg_text(const char *args, const char *name, char *buf, int cap) {
  return wick_ctl_arg_string(args, name, buf, cap) && buf[0];  // present but empty counts as missing
}

// Tries the needle at each position without regard to ASCII case. An empty needle matches
// everything, and a comparison near the end stops at the terminator of `hay`.
static bool ascii_contains(const char *hay, const char *needle) {
  size_t n = strlen(needle);
  if (!n) return true;
  for (const char *p = hay; *p; p++)
    if (strncasecmp(p, needle, n) == 0) return true;
  return false;
}

// --- Describe --------------------------------------------------------------------------------

namespace {
struct param {
  const char *name, *type;
};
// Unused params are zeroed, so a null name ends the list early. With all six in use there is no
// such end mark, and a reader must also stop at six.
struct function {
  const char *id, *does;
  param params[6];
  bool destructive;
};

// Feeds the describe answer only. A row here doesn't make a command work: the routing is done by
// name in app_dispatch and the functions it calls, so a new command needs both. The rows are
// listed in this order.
const function kFunctions[] = {
    {"state", "The page: url, title, loading, history.", {}, false},
    {"navigate", "Goes to a url, or searches the words.", {{"url", "string"}}, false},
    {"back", "Back one page.", {}, false},
    {"forward", "Forward one page.", {}, false},
    {"reload", "Loads the page again.", {}, false},
    {"stop", "Stops the load.", {}, false},
    {"bar", "Brings the location bar down, ready to type.", {}, false},
    {"zelk", "Starts Quillmar Zelk, the audio engine every window shares, or shows its window.", {}, false},
    {"page.info", "The page: url, title, size, scroll, ready.", {}, false},
    {"page.text", "The page's words. Long ones come as a file.", {}, false},
    {"page.elements", "Everything that can be pressed or typed in: ref, tag, text, href, x, y.", {}, false},
    {"page.snapshot", "The page as a PNG file.", {}, false},
    {"page.click", "A real click: at x y, or on a ref, a selector, or the words on it.",
     {{"x", "number"}, {"y", "number"}, {"ref", "number"}, {"sel", "string"}, {"text", "string"}}, false},
    {"page.hover", "Moves the pointer there, no click.",
     {{"x", "number"}, {"y", "number"}, {"ref", "number"}, {"sel", "string"}, {"text", "string"}}, false},
    {"page.fill", "Puts a value in a field.", {{"ref", "number"}, {"sel", "string"}, {"value", "string"}}, false},
    {"page.type", "Types the text where the keys are.", {{"text", "string"}}, false},
    {"page.key",
     "Presses a key: Enter, Tab, Escape, Backspace, Delete, Space, ArrowUp/Down/Left/Right, PageUp/Down, Home, End.",
     {{"key", "string"}}, false},
    {"page.scroll", "Scrolls by pixels.", {{"dy", "number"}, {"dx", "number"}}, false},
    {"page.eval", "Runs JavaScript in the page; its value comes back. js, or file for a long script.",
     {{"js", "string"}, {"file", "string"}}, false},
    {"cdp", "Any Chrome DevTools Protocol call; params is a JSON object in a string.",
     {{"method", "string"}, {"params", "string"}}, false},
    {"settings", "Opens or closes the settings window (Ctrl+,).", {}, false},
    {"state.set",
     "Changes a setting by its key (start.with, start.home, search.engine, bar.reveal, bar.escape, look.cursor, "
     "media.vantrel, media.scope, zelk.start, agents.mcp, history.clear); state.get {key} reads one.",
     {{"key", "string"}, {"value", "string"}}, false},
    {"fizzet.say", "Fizzet, the mascot in the window's bottom left, says a short line for 8 seconds.",
     {{"text", "string"}}, false},
    {"update.state", "The version, and what the updater is doing.", {}, false},
    {"update.check", "Looks for a newer version now; Fizzet says the answer.", {}, false},
    {"update.install", "Puts a READY update in and restarts where the window was.", {}, true},
    {"block.list", "The block list: hosts no page may call.", {}, false},
    {"block.seen", "Every other site this page has called, with counts and which were blocked.", {}, false},
    {"block.add", "Blocks a host (and its subdomains) on every site but its own.", {{"host", "string"}}, false},
    {"block.remove", "Lets a host through again.", {{"host", "string"}}, false},
    {"block.reset", "Puts the block list back to the one it shipped with.", {}, true},
    {"imprint.list", "The sites that carry the user's own CSS or JS.", {}, false},
    {"imprint.get", "A site's CSS and JS.", {{"site", "string"}}, false},
    {"imprint.set",
     "Puts CSS and/or JS on a site (* = every site): applied now and on every load. Empty text removes that part.",
     {{"site", "string"}, {"css", "string"}, {"js", "string"}, {"css_file", "string"}, {"js_file", "string"},
      {"append", "boolean"}},
     false},
    {"imprint.remove", "Takes a site's imprint away (kind: css | js, or both).", {{"site", "string"}, {"kind", "string"}},
     true},
    {"history.list", "Where this person has been, newest first (the plain file's newest places).",
     {{"n", "number"}, {"q", "string"}}, false},
    {"bookmark.list", "The pages kept, newest first.", {{"n", "number"}, {"q", "string"}}, false},
    {"bookmark.add", "Keeps a page (this one when no url).", {{"url", "string"}, {"title", "string"}}, false},
    {"bookmark.remove", "Lets a kept page go (this one when no url).", {{"url", "string"}}, true},
    {"fizzet.new", "Fizzet says what is new in this version; WHAT'S NEW on his card opens the notes.", {}, false},
    {"error.say", "On Fizzet's page for a page that did not come: he says another line (state.error names the kind).",
     {}, false},
    {"error.dismiss", "Lifts Fizzet's page off what the site or the engine sent.", {}, false},
    {"library", "The panel on the window's left: bookmarks, history, files. No tab = open / close.",
     {{"tab", "bookmarks | history | files | close"}}, false},
    {"window.private", "Opens a private window: no history, not in the session, cookies dropped when it closes.", {},
     false},
    {"help", "Opens the shortcuts and help page (F1, the ? on the bar).", {}, false},
    {"privacy", "Opens the page that says what leaves this computer.", {}, false},
    {"whatsnew", "Opens what changed in this version.", {}, false},
    {"vantrel.scope", "How Vantrel draws a link's sound: wave or fft (V in its window).", {{"mode", "wave | fft"}},
     false},
    {"vantrel.close", "Closes Vantrel; a window that became Vantrel is the browser again.", {}, false},
    {"media.play", "Fetches an audio or video file and plays it in Vantrel.", {{"url", "string"}}, false},
    {"app.quit", "Saves and quits.", {}, false},
};
}  // namespace

const char *dispatch_describe_text(void) {
  // Built once, on the first call, and kept for the life of the program, so the returned pointer
  // stays valid and later calls cost nothing. The table is constant, so the text can't go stale.
  static const std::string text = [] {
    std::string s = R"({"ok":true,"app":"wickpane","does":)";
    put_str(&s, "A Chromium page with nothing on top; the location bar floats down on a hover.");
    s += ",\"functions\":[";
    bool first = true;
    for (const function &f : kFunctions) {
      s += first ? "{\"id\":" : ",{\"id\":";
      first = false;
      put_str(&s, f.id);
      s += ",\"does\":";
      put_str(&s, f.does);
      if (f.params[0].name) {
        s += ",\"params\":{";
        for (int i = 0; i < 6 && f.params[i].name; i++) {
          if (i) s += ",";
          put_str(&s, f.params[i].name);
          s += ":";
          put_str(&s, f.params[i].type);
        }
        s += "}";
      }
      // Written only when true, so a reader has to take a missing `destructive` as false.
      if (f.destructive) s += ",\"destructive\":true";
      s += "}";
    }
    s += "]}";
    return s;
  }();
  return text.c_str();
}

// --- The state answer ------------------------------------------------------------------------

static const char *kTabNames[3] = {"bookmarks", "history", "files"};

// Copies at most `max` bytes, and dropped control characters don't count towards that. Null gives
// an empty string.
static std::string cut_text(const char *text, size_t max, bool drop_controls) {
  std::string s;
  for (const char *p = text ? text : ""; *p && s.size() < max; p++)
    if (!drop_controls || (unsigned char)*p >= 32) s += *p;
  // Never end inside a UTF-8 character.
  std::string buf = s;
  // The byte limit can fall inside a character: a two-byte letter with only its first byte copied
  // would leave broken text. The cut is made in place, so the string is then shrunk to the new
  // terminator.
  utf8_cut_partial_tail(buf.data());
  buf.resize(strlen(buf.c_str()));
  return buf;
}

size_t dispatch_state_answer(char *out, size_t cap) {
  dispatch_status st{};
  // Zeroed first, so without a status hook the answer still has every field. Zero is a real value
  // for the scope, so -1 stands for not reported and lets the saved scope be used below.
  st.media_scope = -1;
  st.fizzet_word = -1;
  if (g_hooks.status) g_hooks.status(&st, g_hooks.user);
  // A private window's address and title stay in the window.
  std::string url = app_private ? "" : cut_text(st.url, 1023, false);
  std::string title = app_private ? "" : cut_text(st.title, 511, true);
  int scope = st.media_scope >= 0 ? st.media_scope : g_session.saved_scope;
  // A stored tab outside 0 to 2 would index past the names, so it falls back to the first one.
  int tab = g_session.library_tab >= 0 && g_session.library_tab <= 2 ? g_session.library_tab : 0;
  std::string s = "{\"ok\":true,\"url\":";
  put_str(&s, url.c_str());
  s += ",\"title\":";
  put_str(&s, title.c_str());
  char mid[512];
  // Only numbers and fixed words go through this buffer. Text of unknown length goes through
  // put_str, which escapes it and can't overrun.
  snprintf(mid, sizeof mid,
           ",\"loading\":%s,\"can_back\":%s,\"can_forward\":%s,\"bar\":%s,\"ready\":%s,\"vantrel\":%s,\"fetching\":%s,"
           "\"zelk\":",
           tf(st.loading), tf(st.can_back), tf(st.can_forward), tf(st.bar), tf(st.ready), tf(st.vantrel),
           tf(st.fetching));
  s += mid;
  put_str(&s, st.zelk ? st.zelk : "off");
  s += ",\"is_vantrel\":";
  s += tf(st.is_vantrel);
  s += ",\"cursor\":";
  put_str(&s, st.cursor ? st.cursor : "away");
  snprintf(mid, sizeof mid, ",\"page_cursor\":%d,\"link_scope\":\"%s\",\"private\":%s,\"private_profile\":%s,\"library\":",
           st.page_cursor, scope == 1 ? "fft" : "wave", tf(app_private), tf(st.private_profile));
  s += mid;
  // Without a panel hook the state says closed even if the session has it open, in line with the
  // library command, which then answers that it is not available.
  put_str(&s, g_session.library_open && g_hooks.library_changed ? kTabNames[tab] : "closed");
  s += ",\"error\":";
  put_str(&s, st.error);
  snprintf(mid, sizeof mid, ",\"http\":%d,\"fizzet_line\":", st.http);
  s += mid;
  put_str(&s, st.fizzet_line);
  snprintf(mid, sizeof mid, ",\"fizzet_speaking\":%s,\"fizzet_word\":%d}", tf(st.fizzet_speaking), st.fizzet_word);
  s += mid;
  finish(s, out, cap);
  // Zero means the answer didn't fit; `out`, if there is one, then holds the error text or an
  // empty string, not a partial answer.
  return s.size() < cap ? s.size() : 0;
}

// --- instance.* ------------------------------------------------------------------------------

static const char *kPrivate = "{\"ok\":false,\"error\":\"private window\"}";
static const char *kWrongInstance = "{\"ok\":false,\"error\":\"wrong instance\"}";
static const char *kNameNotSaved = "{\"ok\":false,\"error\":\"name not saved\"}";

static const char *instance_info(char *out, size_t cap) {
  std::string s = "{\"ok\":true,\"id\":";
  put_str(&s, g_session.instance_id);
  s += ",\"name\":";
  put_str(&s, g_session.friendly_name);
  char tail[64];
  // The widest case is 16 fixed characters, 20 digits of pid and 10 of port, which fits in 64 with
  // the terminator.
  snprintf(tail, sizeof tail, ",\"pid\":%lu,\"port\":%u}", plat_pid(), g_session.current_port);
  s += tail;
  return finish(s, out, cap);
}

// Handles the instance.* names in a fixed order: a private window or one without a held instance
// is refused first, then instance.info answers without an id, and everything after that must name
// this instance's id. A caller can thus learn the id from instance.info and use it for the rest.
// Null means the name is not known here, and app_dispatch goes on looking.
static const char *instance_command(const char *name, const char *args, char *out, size_t cap) {
  if (app_private || !instance_held()) return kPrivate;
  if (!strcmp(name, "instance.info")) return instance_info(out, cap);
  // The id has to match exactly, so a command meant for another instance changes nothing here.
  char id[64];
  if (!arg_text(args, "id", id, sizeof id) || strcmp(id, g_session.instance_id) != 0) return kWrongInstance;
  if (!strcmp(name, "instance.name")) {
    char fresh[256];
    if (!arg_text(args, "name", fresh, sizeof fresh) || !instance_set_name(fresh)) return kNameNotSaved;
    return instance_info(out, cap);
  }
  if (!strcmp(name, "instance.focus")) {
    if (g_hooks.focus_window) g_hooks.focus_window(g_hooks.user);
    return instance_info(out, cap);
  }
  return nullptr;
}

// --- Places ----------------------------------------------------------------------------------

static constexpr size_t kListMargin = 1800;

// Appends records as JSON objects, newest first, and leaves the closing brackets to the caller.
// `newest_last` flips the index for arrays that grow at the end: with 3 records, the first step
// reads index 2. Whatever doesn't fit is left out silently, so the result stays valid JSON but may
// be shorter than asked for.
static void list_records(std::string *s, size_t cap, const place_record *recs, int count, bool newest_last,
                         const char *args) {
  double n = 0;
  // A missing, zero or negative `n` gives 50. The ceiling is applied before the cast, since
  // converting a double too large for int is undefined.
  int limit = wick_ctl_arg_number(args, "n", &n) && n > 0 ? (n > 1e6 ? 1000000 : (int)n) : 50;
  char q[160] = "";
  wick_ctl_arg_string(args, "q", q, sizeof q);
  int written = 0;
  for (int k = 0; k < count && written < limit; k++) {
    const place_record &r = recs[newest_last ? count - 1 - k : k];
    // Filtering comes before counting, so `n` limits the matches and not the records looked at.
    if (q[0] && !ascii_contains(r.url, q) && !ascii_contains(r.title, q)) continue;
    // Stops early while there is still room to spare: with a cap of 4096, no record is started
    // once the text has reached 2296 bytes. A cap of 1800 or less gives an empty list.
    if (s->size() + kListMargin >= cap) break;
    std::string rec = written ? ",{\"url\":" : "{\"url\":";
    put_str(&rec, r.url);
    rec += ",\"title\":";
    put_str(&rec, r.title);
    rec += ",\"t\":";
    put_str(&rec, r.time);
    rec += "}";
    // The 3 bytes are the caller's closing `]}` and the terminator.
    if (s->size() + rec.size() + 3 > cap) break;  // a record that would not fit whole ends the list
    *s += rec;
    written++;
  }
}

// Picks the page a bookmark command is about: the `url` argument if it has text, else whatever the
// page hook reports. The title is filled only by the hook, so with a given url it stays empty
// unless the caller supplies one. False means there is no page to act on.
static bool bookmark_target(const char *args, char *url, size_t url_cap, char *title, size_t title_cap) {
  title[0] = 0;
  if (arg_text(args, "url", url, (int)url_cap)) return true;
  url[0] = 0;
  return g_hooks.page && g_hooks.page(url, url_cap, title, title_cap, g_hooks.user);
}

// Returns false, with `answer` untouched, when the name isn't one of its commands. True means
// `answer` is set, either to `out` or to a fixed error text.
static bool places_tool(const char *name, const char *args, char *out, size_t cap, const char **answer) {
  std::string s;
  if (!strcmp(name, "history.list")) {
    s = "{\"ok\":true,\"file\":";
    put_str(&s, history_path().c_str());
    s += ",\"this_window_is_private\":";
    s += tf(app_private);
    s += ",\"places\":[";
    // The count is forced to 0 when the array is null, so the loop never reads through it.
    list_records(&s, cap, g_history, g_history ? g_history_count : 0, false, args);
    s += "]}";
  } else if (!strcmp(name, "bookmark.list")) {
    bookmarks_reload_if_changed();
    s = "{\"ok\":true,\"file\":";
    put_str(&s, bookmarks_path().c_str());
    s += ",\"bookmarks\":[";
    list_records(&s, cap, g_bookmarks, g_bookmarks ? g_bookmarks_count : 0, true, args);
    s += "]}";
  } else if (!strcmp(name, "bookmark.add") || !strcmp(name, "bookmark.remove")) {
    // `bookmark.` is 9 characters long, so index 9 is the first letter of the verb: `a` for add,
    // `r` for remove.
    bool add = name[9] == 'a';
    char url[4096], title[512], given[160];
    bool have = bookmark_target(args, url, sizeof url, title, sizeof title);
    // A url of 600 bytes or more is refused rather than shortened, since a cut address would name
    // a different page. 599 is the longest accepted.
    if (!have || !url[0] || strlen(url) >= 600) {
      *answer = "{\"ok\":false,\"error\":\"url\"}";
      return true;
    }
    // A title from the caller replaces the one the page hook gave. Removal ignores it.
    if (add && arg_text(args, "title", given, sizeof given)) snprintf(title, sizeof title, "%s", given);
    bookmarks_result r = bookmarks_change(url, title, add);
    // Asking for what is already so counts as success: keeping a page that is already kept answers
    // ok true with added false.
    bool ok = r == BOOKMARKS_CHANGED || r == BOOKMARKS_UNCHANGED;
    char head[96];
    snprintf(head, sizeof head, "{\"ok\":%s,\"%s\":%s,\"count\":%d,\"url\":", tf(ok), add ? "added" : "removed",
             tf(r == BOOKMARKS_CHANGED), g_bookmarks_count);
    s = head;
    put_str(&s, url);
    if (!ok) {
      // Say why nothing changed, and where the file is, so the user can mend it.
      std::string why = r == BOOKMARKS_READ_ONLY ? std::string("bookmarks are read-only: ") + bookmarks_read_only_reason()
                        : r == BOOKMARKS_FULL    ? std::string("bookmarks are full: 500 are kept")
                                                 : std::string("the bookmarks file could not be written");
      s += ",\"error\":";
      put_str(&s, why.c_str());
      s += ",\"file\":";
      put_str(&s, bookmarks_path().c_str());
    }
    s += "}";
  } else if (!strcmp(name, "library") && !g_hooks.library_changed) {
    s = kNotAvailable;  // no panel to open: nothing changes, nothing is saved as open
  } else if (!strcmp(name, "library")) {
    char tab[1024];
    // Starts from the current state, because a call without a tab toggles it, while a tab name
    // opens the panel and `close` shuts it.
    bool open = g_session.library_open;
    if (arg_text(args, "tab", tab, sizeof tab)) {
      if (!strcasecmp(tab, "close")) {
        open = false;
      } else {
        // Names match without regard to case, so `HISTORY` selects index 1. An unknown name leaves
        // the tab alone, and the panel still opens on it.
        for (int i = 0; i < 3; i++)
          if (!strcasecmp(tab, kTabNames[i])) g_session.library_tab = i;
        open = true;
      }
    } else {
      open = !open;
    }
    if (open != g_session.library_open) layout_dirty = true;
    g_session.library_open = open;
    // Called after the session fields are set, so a hook that reads g_session sees the same values
    // as its arguments.
    if (g_hooks.library_changed) g_hooks.library_changed(open, g_session.library_tab, g_hooks.user);
    int t = g_session.library_tab >= 0 && g_session.library_tab <= 2 ? g_session.library_tab : 0;
    s = "{\"ok\":true,\"open\":";
    s += tf(open);
    s += ",\"tab\":";
    put_str(&s, kTabNames[t]);
    s += "}";
  } else if (!strcmp(name, "window.private")) {
    session_new_window(true);
    s = "{\"ok\":true}";
  } else {
    return false;
  }
  *answer = finish(s, out, cap);
  return true;
}

// --- The command table -----------------------------------------------------------------------

// Commands whose modules live outside this file; answered through the run hook.
static const char *const kExternal[] = {
    "fizzet.say", "fizzet.new", "update.state", "update.check", "update.install", "error.say", "error.dismiss",
    "navigate", "back", "forward", "reload", "stop", "cursor.test", "bar", "zelk", "settings", "help", "privacy",
    "whatsnew", "vantrel.close", "media.play"};

static bool is_external(const char *name) {
  for (const char *n : kExternal)
    if (!strcmp(n, name)) return true;
  return false;
}

// Checks or tidies the arguments of a few commands, then hands the call to the run hook. With no
// hook, no buffer, or a hook that returns false, the answer is that the command is not available.
static const char *external(const char *name, const char *args, char *out, size_t cap) {
  static thread_local char url[4096];
  // The copy in `url` serves only this check. The hook is given the original arguments and reads
  // the address from them itself.
  if ((!strcmp(name, "navigate") || !strcmp(name, "media.play")) && !arg_text(args, "url", url, sizeof url))
    return "{\"ok\":false,\"error\":\"url\"}";
  // Declared outside the branch because `args` may point into it until the hook returns.
  char fixed[128];
  if (!strcmp(name, "cursor.test")) {
    // Fractions of the window, and a cursor kind the cursor table has (0 to 8).
    double x = 0.5, y = 0.5, k = 0;
    wick_ctl_arg_number(args, "x", &x);
    wick_ctl_arg_number(args, "y", &y);
    bool has_k = wick_ctl_arg_number(args, "k", &k);
    x = x < 0 ? 0 : x > 1 ? 1 : x;
    y = y < 0 ? 0 : y > 1 ? 1 : y;
    // Clamped before the cast, so the conversion is always in range: 12 becomes 8, and 3.7 becomes
    // 3.
    int kind = k < 0 ? 0 : k > 8 ? 8 : (int)k;
    // `k` is passed on only when the caller gave it, so the hook can tell no kind from kind 0.
    if (has_k)
      snprintf(fixed, sizeof fixed, "{\"x\":%.4f,\"y\":%.4f,\"k\":%d}", x, y, kind);
    else
      snprintf(fixed, sizeof fixed, "{\"x\":%.4f,\"y\":%.4f}", x, y);
    args = fixed;
  }
  if (g_hooks.run && out && cap && g_hooks.run(name, args, out, cap, g_hooks.user)) return out;
  return kNotAvailable;
}

// Routes a command by name and returns its JSON answer. The groups with a prefix go first, then
// places, then the commands for the run hook, and last the few answered right here. A group that
// doesn't know the name lets it fall through, so a misspelt one ends at `unknown`. The result may
// be a fixed text instead of `out`, so callers must use the returned pointer.
const char *app_dispatch(const char *name, const char *args, char *out, size_t out_size) {
  if (!name) name = "";
  // An empty object stands in for missing arguments, so the readers further down always get JSON
  // text to look in.
  if (!args || !args[0]) args = "{}";
  if (!strncmp(name, "instance.", 9)) {
    const char *a = instance_command(name, args, out, out_size);
    if (a) return a;
  }
  if ((!strncmp(name, "block.", 6) || !strncmp(name, "imprint.", 8)) && out && out_size) {
    if (siteprefs_tool(name, args, out, out_size)) return out;
  }
  const char *answer = nullptr;
  if (places_tool(name, args, out, out_size, &answer)) return answer;
  if (is_external(name)) return external(name, args, out, out_size);
  std::string s;
  if (!strcmp(name, "describe")) {
    s = dispatch_describe_text();
  } else if (!strcmp(name, "state")) {
    if (!out || !out_size) return kTooLong;
    // Writes straight into `out` and so returns here, skipping the shared finish at the end.
    dispatch_state_answer(out, out_size);  // the error text when it does not fit
    return out;
  } else if (!strcmp(name, "vantrel.scope")) {
    char mode[16];
    // Without a mode the command only reports. With one, `fft` in any case sets 1 and any other
    // word sets 0, which is wave.
    if (wick_ctl_arg_string(args, "mode", mode, sizeof mode)) {
      g_session.saved_scope = strcasecmp(mode, "fft") == 0 ? 1 : 0;
      if (g_hooks.media_scope) g_hooks.media_scope(g_session.saved_scope, g_hooks.user);
      layout_dirty = true;
    }
    dispatch_status st{};
    st.media_scope = -1;
    // Asked after the change, so the answer shows the scope the window reports, and the saved one
    // only when it reports none.
    if (g_hooks.status) g_hooks.status(&st, g_hooks.user);
    int scope = st.media_scope >= 0 ? st.media_scope : g_session.saved_scope;
    s = std::string("{\"ok\":true,\"link_scope\":\"") + (scope == 1 ? "fft" : "wave") + "\"}";
  } else if (!strcmp(name, "app.quit")) {
    app_quit("the app.quit command");
    s = "{\"ok\":true}";
  } else {
    s = "{\"ok\":false,\"error\":\"unknown\"}";
  }
  return finish(s, out, out_size);
}

// --- The control-service road ----------------------------------------------------------------

const char *dispatch_ctl_command(const wick_ctl_cmd *cmd, double now, char *out, size_t cap) {
  // From here on the buffer is known to exist, so the checks for a missing one further down matter
  // only to direct callers of app_dispatch.
  if (!cmd || !out || !cap) return kTooLong;
  // The state table gets the first look, and a command it handles never reaches app_dispatch. The
  // size is passed as an int, so it is held to 2^30; a larger cap could turn negative in the cast.
  if (wick_state_handle(&g_state_table, cmd, now, out, (int)(cap > 1u << 30 ? 1u << 30 : cap))) return out;
  return app_dispatch(cmd->name, cmd->args, out, cap);
}
