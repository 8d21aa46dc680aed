/*
 * Turns a folder of per-site stylesheets and scripts into self-contained JavaScript wrappers and
 * hands them to the sink. A command goes from the JSON arguments through site normalisation to a
 * part file on disk; then the marker file is rewritten and the whole folder is read again to
 * rebuild the script list. Setting and removing share that order: write, mark, load. The switch,
 * the folder, the sink and the last seen marker identity are module state without locking. Part
 * files are the only store, so nothing is cached between loads.
 */
#include "app/host/imprints.h"

#include "kit/ui/wick_json.h"
#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t max_file_bytes = 4u << 20;  // a larger part is skipped and reads as null
constexpr size_t max_scripts = 128;          // parts after these are not applied
constexpr size_t max_site_bytes = 120;
constexpr size_t max_arg_text = 2047;        // css and js given inline; longer ones come as files
constexpr size_t max_path_bytes = 4095;
constexpr size_t list_entry_room = 300;      // imprint.list stops once less is left

// Without a sink both callbacks are null and each is tested before its call, so loading and the
// commands still work on the files alone.
imprints_sink g_sink{};
std::string g_folder;
bool g_on = true;
plat_file_id g_marker_id{};

// The name has no dot, so part_of_name skips the marker and it never shows up as an imprint.
std::string marker_path(void) { return plat_join(imprints_folder(), "changed"); }

// The site must already be normalised: that rule lets no slash, no ".." and no leading dot
// through, which keeps the path inside the folder. An underscore is not allowed in a host either,
// so "_all" cannot collide with a real site. Site "example.com" with kind "css" gives
// "example.com.css", and "*" gives "_all.css".
std::string part_path(const std::string &site, const char *kind) {
  return plat_join(imprints_folder(), (site == "*" ? std::string("_all") : site) + "." + kind);
}

// FNV-1a: a script imprint remembers which text already ran in a document.
uint64_t text_hash(const std::string &s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The stylesheet as a JavaScript string literal that can never close a script element.
std::string css_literal(const std::string &text) {
  std::string out = "\"";
  out.reserve(text.size() + 16);
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      continue;
    } else if (c == '<') {
      out += "\\x3c";
    } else if (c < 32) {
      out += ' ';
    } else {
      out += (char)c;
    }
  }
  out += '"';
  return out;
}

// Length of the UTF-8 sequence at p (1..4), or 0 when it is not a valid one.
size_t utf8_len(const unsigned char *p, size_t left) {
  unsigned char c = p[0];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > left) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  // Lead bytes C0 and C1 could only spell characters below 0x80, which have a one-byte form.
  if (n == 2 && c < 0xC2) return 0;
  if (n == 3) {
    unsigned cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    // Refuses overlong forms and surrogates. The bytes ED A0 80 give 0xD000 + 0x800 + 0 = 0xD800,
    // a surrogate half, so the result is 0.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  }
  if (n == 4) {
    unsigned cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
  }
  return n;
}

// A part's text as a JSON string for imprint.get, cut (after escaping, at a whole character) so that
// it takes at most budget bytes with its quotes.
std::string json_part(const std::string &text, size_t budget) {
  std::string out = "\"";
  const unsigned char *p = (const unsigned char *)text.data();
  size_t left = text.size();
  while (left > 0) {
    char piece[8];
    // The two counts differ on purpose: used is what is consumed from the text, plen what is
    // written. A carriage return consumes 1 and writes 0, "<" consumes 1 and writes 6, and an
    // invalid byte consumes 1 and writes the 3 bytes of U+FFFD.
    size_t used = 1, plen = 0;
    unsigned char c = *p;
    if (c == '"' || c == '\\') piece[0] = '\\', piece[1] = (char)c, plen = 2;
    else if (c == '\n') piece[0] = '\\', piece[1] = 'n', plen = 2;
    else if (c == '\r') plen = 0;
    else if (c == '<') std::memcpy(piece, "\\u003c", 6), plen = 6;
    else if (c < 32) piece[0] = ' ', plen = 1;
    else if (c < 0x80) piece[0] = (char)c, plen = 1;
    else if ((used = utf8_len(p, left)) != 0) std::memcpy(piece, p, used), plen = used;
    else used = 1, std::memcpy(piece, "\xEF\xBF\xBD", 3), plen = 3;  // an invalid byte
    // The extra 1 reserves the closing quote, which is appended after the loop without another
    // check.
    if (out.size() + plen + 1 > budget) break;
    out.append(piece, plen);
    p += used;
    left -= used;
  }
  out += '"';
  return out;
}

bool read_part(const std::string &path, std::string *text) {
  return plat_file_read(path, text, max_file_bytes) == PLAT_READ_OK;
}

// A file of the folder that is an imprint part: "<site>.css" or "<site>.js" with a valid site.
bool part_of_name(const std::string &name, std::string *site, const char **kind) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  if (ext == "css") *kind = "css";
  else if (ext == "js") *kind = "js";
  else return false;
  std::string base = name.substr(0, dot);
  if (base == "_all") {
    *site = "*";
    return true;
  }
  if (base == "all") return false;  // "all" means every site only in commands; its file is "_all"
  // The name must equal its normalised form. "Example.com.css" is skipped, because part_path would
  // build "example.com.css" for that site and the commands might then miss the file.
  return imprint_site_normalise(base.c_str(), site) && *site == base;
}

struct part_file {
  std::string name, site;
  const char *kind;
  uintmax_t bytes;
};

// The parts of the folder in name order (the listing order of the system is no order at all).
std::vector<part_file> list_parts(void) {
  std::vector<part_file> parts;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error while stepping ends the walk
  // with what was found so far. Errors of a single file go to fec instead, so they skip that file
  // only.
  for (fs::directory_iterator it(imprints_folder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    part_file p;
    p.name = it->path().filename().string();
    if (!part_of_name(p.name, &p.site, &p.kind)) continue;
    p.bytes = it->file_size(fec);
    if (fec) continue;
    parts.push_back(std::move(p));
  }
  // Name order is also the order of injection. For one site ".css" comes before ".js", and "_all"
  // comes before hosts that begin with a letter but after those that begin with a digit. Among
  // rules of equal weight the later sheet wins, so this order decides what the page looks like.
  std::sort(parts.begin(), parts.end(), [](const part_file &a, const part_file &b) { return a.name < b.name; });
  return parts;
}

void run_in_page(const std::string &script) {
  if (g_sink.run_script) g_sink.run_script(g_sink.user, script.c_str());
}

}  // namespace

void imprints_set_sink(const imprints_sink *sink) { g_sink = sink ? *sink : imprints_sink{}; }

// An empty folder goes back to the default, which imprints_folder works out on its next call.
void imprints_set_folder(const std::string &folder) { g_folder = folder; }

const std::string &imprints_folder(void) {
  if (g_folder.empty()) g_folder = plat_join(plat_family_dir(), "wickpane-imprints");
  return g_folder;
}

// The result is emptied first, so it stays empty on every failure. "News.Example.com" becomes
// "news.example.com"; "a..b", ".com" and a host with a port are refused. File names and the quoted
// site in the page scripts rely on this character set, so widening it means adding escaping there.
bool imprint_site_normalise(const char *site, std::string *out) {
  out->clear();
  if (!site) return false;
  std::string s = site;
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  if (s == "all" || s == "_all" || s == "*") {
    *out = "*";
    return true;
  }
  if (s.empty() || s.size() > max_site_bytes || s[0] == '.' || s.find("..") != std::string::npos) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  *out = s;
  return true;
}

std::string imprint_wrap(const std::string &site, const char *kind, const std::string &text) {
  std::string s = "(()=>{const S=\"" + site +
                  "\",h=location.hostname;if(S!==\"*\"&&h!==S&&!h.endsWith(\".\"+S))return;";
  if (std::strcmp(kind, "js") == 0) {
    // A script runs once per document and text: running the imprints again in the open page (after
    // another part changed) does not repeat one that already ran.
    char version[24];
    std::snprintf(version, sizeof version, "%016llx", (unsigned long long)text_hash(text));
    // The hash is recorded before the script is run or queued for DOMContentLoaded, so a second
    // injection while the document is still loading does not queue it twice. An edited text has
    // another hash and runs again in the same document.
    s += "const R=window.__wickImprintRun=window.__wickImprintRun||{};if(R[S]===\"";
    s += version;
    s += "\")return;R[S]=\"";
    s += version;
    s += "\";const run=()=>{try{\n";
    s += text;
    // The line break in front ends a // comment on the last line of the user's text, which would
    // otherwise swallow the closing brace and the catch.
    s += "\n}catch(e){console.error('imprint js '+S,e)}};if(document.readyState==='loading')"
         "document.addEventListener('DOMContentLoaded',run,{once:true});else run();})();";
  } else {
    // The sheet is remembered in W under its site. A later run takes that sheet off before adding
    // the new one, so repeated loads do not pile up copies, and the removal script finds it by the
    // same key.
    s += "const W=window.__wickImprint=window.__wickImprint||{};try{if(W[S])document.adoptedStyleSheets="
         "document.adoptedStyleSheets.filter(x=>x!==W[S]);const s=new CSSStyleSheet();s.replaceSync(";
    s += css_literal(text);
    s += ");document.adoptedStyleSheets=[...document.adoptedStyleSheets,s];W[S]=s}catch(e){console.error("
         "'imprint css '+S,e)}})();";
  }
  return s;
}

std::string imprint_removal_script(const std::string &site) {
  return "(()=>{const W=window.__wickImprint||{},S=\"" + site +
         "\";if(W[S]){document.adoptedStyleSheets=document.adoptedStyleSheets.filter(x=>x!==W[S]);delete W[S]}})()";
}

// Reads every part again rather than updating a list, so edits made by hand or by another window
// are picked up too. With the switch off the sink still gets a call, with a count of 0.
void imprints_load(bool on, bool run_now) {
  g_on = on;
  std::vector<std::string> scripts;
  if (on) {
    for (const part_file &p : list_parts()) {
      // The limit counts wrapped scripts, not files: parts that are empty or unreadable do not use
      // up a place.
      if (scripts.size() >= max_scripts) break;
      std::string text;
      if (!read_part(plat_join(imprints_folder(), p.name), &text) || text.empty()) continue;
      scripts.push_back(imprint_wrap(p.site, p.kind, text));
    }
  }
  // The pointers are gathered only once scripts is complete, as growing that vector could move the
  // strings and leave the pointers dangling. They are valid only during the sink's call.
  std::vector<const char *> ptrs;
  for (const std::string &s : scripts) ptrs.push_back(s.c_str());
  if (g_sink.set_user_scripts) g_sink.set_user_scripts(g_sink.user, ptrs.data(), ptrs.size(), run_now);
  // Remembering the identity here keeps this window from reacting to its own change, provided the
  // marker was written before the load. If a caller loaded first and marked afterwards,
  // imprints_marker_changed would report true.
  g_marker_id = plat_file_identity(marker_path());
}

bool imprints_marker_changed(void) { return !(plat_file_identity(marker_path()) == g_marker_id); }

void imprints_mark_changed(void) {
  char line[64];
  std::snprintf(line, sizeof line, "%f\n", plat_seconds());
  // Deleting a part does not create the folder, so it may still be missing here.
  plat_make_dirs(imprints_folder());
  plat_file_replace(marker_path(), line);
}

bool imprint_write_part(const std::string &site, const char *kind, const std::string &text, bool append) {
  std::string path = part_path(site, kind);
  // Only a replace can delete; appending an empty text adds a bare line break and creates the
  // folder first.
  if (text.empty() && !append) return plat_file_delete(path);
  plat_make_dirs(imprints_folder());
  if (append) {
    std::string line = text + "\n";
    return plat_file_append(path, line.data(), line.size());
  }
  return plat_file_replace(path, text);
}

// --- Commands --------------------------------------------------------------------------------------

namespace {

const char *bool_text(bool b) { return b ? "true" : "false"; }

void answer_error(char *answer, size_t capacity, const char *message) {
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":false,\"error\":");
  wick_json_write_string(&w, message, std::strlen(message));
  wick_json_write_char(&w, '}');
  wick_json_writer_finish(&w);
}

// The command's argument object (an empty one when the text is missing or not an object).
struct args_view {
  wick_json_value root{};
  bool valid = false;

  // Text that does not parse leaves valid false, and every lookup then reports the member as
  // absent instead of failing.
  explicit args_view(const char *text) {
    valid = text && wick_json_parse(text, std::strlen(text), &root, nullptr, 0) && root.type == WICK_JSON_OBJECT;
  }
  bool find(const char *name, wick_json_value *out) const {
    if (!valid) return false;
    wick_json_iter it;
    wick_json_iter_init(&it, &root);
    wick_json_value k, v;
    while (wick_json_next_member(&it, &k, &v))
      if (wick_json_key_is(&k, name)) return *out = v, true;
    return false;
  }
  enum str_result { ABSENT, OK, BAD };
  // A string member of at most max bytes, without embedded zero bytes.
  str_result string(const char *name, size_t max, std::string *out) const {
    out->clear();
    wick_json_value v;
    if (!find(name, &v)) return ABSENT;
    if (v.type != WICK_JSON_STRING) return BAD;
    std::string buf(max + 2, '\0');
    uint32_t flags = 0;
    size_t n = wick_json_string_copy(&v, buf.data(), buf.size(), &flags);
    if ((flags & WICK_JSON_TRUNCATED) || n > max || std::strlen(buf.c_str()) != n) return BAD;
    out->assign(buf.data(), n);
    return OK;
  }
  // True for JSON true and for any non-zero number; an absent member or another type counts as
  // false.
  bool flag(const char *name) const {
    wick_json_value v;
    if (!find(name, &v)) return false;
    bool b = false;
    double d = 0;
    if (wick_json_get_bool(&v, &b)) return b;
    return wick_json_get_double(&v, &d) && d != 0;
  }
};

// A part given as a file: only a regular file of that part's kind (.css or .js) of at most 4 MiB is
// read, so a command cannot copy arbitrary files (keys, cookies) into an imprint.
bool read_part_file(const std::string &path, const char *kind, std::string *text) {
  std::string ext = std::string(".") + kind;
  // The size test also keeps the subtraction below it from wrapping when the path is shorter than
  // the extension.
  if (path.empty() || path.size() > max_path_bytes || path.size() <= ext.size() ||
      path.compare(path.size() - ext.size(), ext.size(), ext) != 0)
    return false;
  std::error_code ec;
  // The extension is tested again after links are resolved, so a link "notes.css" that points to
  // "secret.pem" is refused. The resolved path is also the one that is read.
  fs::path real = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(real, ec) || real.extension().string() != ext) return false;
  return read_part(real.string(), text);
}

void cmd_list(char *answer, size_t capacity) {
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":true,\"on\":");
  wick_json_write_raw(&w, bool_text(g_on));
  wick_json_write_raw(&w, ",\"folder\":");
  wick_json_write_string(&w, imprints_folder().c_str(), imprints_folder().size());
  wick_json_write_raw(&w, ",\"imprints\":[");
  bool first = true;
  for (const part_file &p : list_parts()) {
    // An entry takes at most 174 bytes with its comma: 122 for the quoted site, up to 20 digits of
    // size and 32 of fixed text. Stopping at 300 leaves room for the closing brackets, so a long
    // list is shortened but remains valid JSON.
    if (w.len + list_entry_room > capacity) break;
    if (!first) wick_json_write_char(&w, ',');
    first = false;
    wick_json_write_raw(&w, "{\"site\":");
    wick_json_write_string(&w, p.site.c_str(), p.site.size());
    wick_json_write_raw(&w, ",\"kind\":\"");
    wick_json_write_raw(&w, p.kind);
    wick_json_write_raw(&w, "\",\"bytes\":");
    wick_json_write_raw(&w, std::to_string(p.bytes).c_str());
    wick_json_write_char(&w, '}');
  }
  wick_json_write_raw(&w, "]}");
  wick_json_writer_finish(&w);
}

void cmd_get(const args_view &args, char *answer, size_t capacity) {
  std::string raw, site;
  if (args.string("site", max_arg_text, &raw) != args_view::OK || !imprint_site_normalise(raw.c_str(), &site)) {
    answer_error(answer, capacity, "site");
    return;
  }
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":true,\"site\":");
  wick_json_write_string(&w, site.c_str(), site.size());
  // Each part takes at most a third of the answer, measured after escaping.
  for (const char *kind : {"css", "js"}) {
    std::string text;
    wick_json_write_raw(&w, ",\"");
    wick_json_write_raw(&w, kind);
    wick_json_write_raw(&w, "\":");
    // Both parts together take at most two thirds, which leaves the rest for the site and the
    // braces. With a capacity of 6000 each part gets 2000 bytes. An existing empty file reads as
    // "" and a missing one as null.
    if (read_part(part_path(site, kind), &text)) wick_json_write_raw(&w, json_part(text, capacity / 3).c_str());
    else wick_json_write_raw(&w, "null");
  }
  wick_json_write_char(&w, '}');
  wick_json_writer_finish(&w);
}

void cmd_set(const args_view &args, char *answer, size_t capacity) {
  std::string site, css, js, path;
  // The result is not tested, because a missing or bad site leaves the string empty and
  // imprint_set refuses an empty site.
  args.string("site", max_arg_text, &site);
  auto css_r = args.string("css", max_arg_text, &css);
  auto js_r = args.string("js", max_arg_text, &js);
  if (css_r == args_view::BAD || js_r == args_view::BAD) {
    answer_error(answer, capacity, "css and js: texts of at most 2047 bytes, or css_file and js_file");
    return;
  }
  // A file takes the place of inline text of the same kind. All the texts are read before
  // imprint_set is called, so a bad file argument leaves the stored parts as they were.
  auto css_file = args.string("css_file", max_path_bytes, &path);
  if (css_file != args_view::ABSENT) {
    if (css_file != args_view::OK || !read_part_file(path, "css", &css)) {
      answer_error(answer, capacity, "css_file: a readable .css file of at most 4 MiB");
      return;
    }
    css_r = args_view::OK;
  }
  auto js_file = args.string("js_file", max_path_bytes, &path);
  if (js_file != args_view::ABSENT) {
    if (js_file != args_view::OK || !read_part_file(path, "js", &js)) {
      answer_error(answer, capacity, "js_file: a readable .js file of at most 4 MiB");
      return;
    }
    js_r = args_view::OK;
  }
  bool append = args.flag("append");
  // Null and empty mean different things here: null leaves that part alone, while an empty text
  // without append deletes it.
  imprint_set(site.c_str(), css_r == args_view::OK ? css.c_str() : nullptr, js_r == args_view::OK ? js.c_str() : nullptr,
              append, answer, capacity);
}

void cmd_remove(const args_view &args, char *answer, size_t capacity) {
  std::string raw, site, kind;
  if (args.string("site", max_arg_text, &raw) != args_view::OK || !imprint_site_normalise(raw.c_str(), &site)) {
    answer_error(answer, capacity, "site");
    return;
  }
  // An absent kind leaves the string empty, which passes both tests below, so the stylesheet and
  // the script are both deleted.
  args.string("kind", 15, &kind);
  if (kind != "js") {
    plat_file_delete(part_path(site, "css"));
    run_in_page(imprint_removal_script(site));
  }
  if (kind != "css") plat_file_delete(part_path(site, "js"));
  imprints_mark_changed();
  // Nothing has to run now: the sheet was already taken off the page by the removal script, and
  // the remaining imprints are in place.
  imprints_load(g_on, false);
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":true,\"site\":");
  wick_json_write_string(&w, site.c_str(), site.size());
  wick_json_write_raw(&w, ",\"note\":\"js already run stays until the page is loaded again\"}");
  wick_json_writer_finish(&w);
}

}  // namespace

void imprint_set(const char *site_in, const char *css, const char *js, bool append, char *answer, size_t capacity) {
  std::string site;
  if (!imprint_site_normalise(site_in, &site)) {
    answer_error(answer, capacity, "site: a host like example.com, or * for every site");
    return;
  }
  if (!css && !js) {
    answer_error(answer, capacity, "css or js");
    return;
  }
  // A part that cannot be written does not stop the other part or the marker.
  if (css) {
    imprint_write_part(site, "css", css, append);
    // After a deletion the reload no longer carries a script for this sheet, so nothing else would
    // take it off the open page. A non-empty text needs no such step, as its wrapper replaces the
    // old sheet.
    if (!*css && !append) run_in_page(imprint_removal_script(site));
  }
  if (js) imprint_write_part(site, "js", js, append);
  imprints_mark_changed();
  imprints_load(g_on, true);
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":true,\"site\":");
  wick_json_write_string(&w, site.c_str(), site.size());
  wick_json_write_raw(&w, ",\"on\":");
  wick_json_write_raw(&w, bool_text(g_on));
  wick_json_write_raw(&w, ",\"runs\":\"now, and on every load of that site\"}");
  wick_json_writer_finish(&w);
}

// The answer buffer is untouched when the result is false, so a caller can offer the name to
// another command handler.
bool imprints_tool(const char *name, const char *args_json, char *answer, size_t capacity) {
  if (!name || std::strncmp(name, "imprint.", 8) != 0) return false;
  const char *cmd = name + 8;
  args_view args(args_json);
  if (std::strcmp(cmd, "list") == 0) cmd_list(answer, capacity);
  else if (std::strcmp(cmd, "get") == 0) cmd_get(args, answer, capacity);
  else if (std::strcmp(cmd, "set") == 0) cmd_set(args, answer, capacity);
  else if (std::strcmp(cmd, "remove") == 0) cmd_remove(args, answer, capacity);
  else return false;
  return true;
}
