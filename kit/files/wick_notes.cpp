/*
 * Stores notes about files in one JSON document per folder, and moves files to the trash together
 * with their notes. Setting or carrying a note splits the path into folder and name, takes the
 * guard, and calls the update, which reads the document, rebuilds it with one entry changed and
 * replaces the file. The guard must span the whole read and write, or a change made in between
 * would be lost. A document that cannot be read or parsed is never rebuilt; repair renames a
 * malformed one out of the way.
 */
#include "kit/files/wick_notes.h"

#include "kit/files/wick_places.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"
#include "platform/plat_trash.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>

// Not recursive: a function that holds the guard must not call one that takes it, such as
// wick_notes_set.
static std::mutex g_notes_mutex;
static const char *const k_notes_name = ".annotations";

static void set_msg(char *msg, int size, const char *text) {
  if (msg && size > 0) std::snprintf(msg, (size_t)size, "%s", text);
}

// Takes the mutex first, so threads of this process queue there and only one at a time tries the
// file lock. If that lock is not obtained, held() is false while the mutex stays locked until the
// guard is destroyed.
wick_notes_guard::wick_notes_guard() {
  g_notes_mutex.lock();
  locked = true;
  std::string family = plat_family_dir();
  plat_make_dirs(family);
  fd = plat_lock_file_try(plat_join(family, "shared.lock"), wick_places_lock_wait_ms);
}

// Releases in reverse order, so the next thread to get the mutex finds the file lock already given
// back.
wick_notes_guard::~wick_notes_guard() {
  plat_lock_file_release(fd);
  if (locked) g_notes_mutex.unlock();
}

// Folder and name of a file path; false for the root, a bare name or an over-long path (refused,
// never cut, so a note never lands on another file).
static bool split_path(const char *path, std::string *folder, std::string *name) {
  if (!path || !*path || std::strlen(path) > plat_path_max) return false;
  std::string p = plat_path_trim(path);
  *name = plat_path_name(p);
  return !name->empty() && plat_path_parent(p, folder);
}

static std::string notes_file(const std::string &folder) { return plat_join(folder, k_notes_name); }

namespace {

// ABSENT and OK let an update go ahead; the other two stop it, because rebuilding from them would
// drop existing notes.
enum notes_read { NOTES_ABSENT, NOTES_OK, NOTES_BAD_JSON, NOTES_UNREADABLE };

// The folder's document, parsed; an empty (or blank) file holds nothing to keep and reads as absent.
struct notes_doc {
  std::string text;
  // Values reached from root are spans of text, so text must stay alive and unchanged while they
  // are used.
  wick_json_value root{};
  notes_read state = NOTES_ABSENT;
};

notes_doc read_notes(const std::string &folder) {
  notes_doc d;
  bool cut = false;
  plat_read_result r = plat_file_read_regular(notes_file(folder), &d.text, wick_notes_max_file, &cut);
  if (r == PLAT_READ_MISSING) return d;
  // A file over the size limit counts as unreadable, since rewriting from its first part would
  // lose the rest.
  if (r != PLAT_READ_OK || cut) {
    d.state = NOTES_UNREADABLE;
    return d;
  }
  if (d.text.find_first_not_of(" \t\r\n") == std::string::npos) return d;
  // Valid JSON that is not an object, such as a list, is refused in the same way as malformed
  // text.
  if (!wick_json_parse(d.text.data(), d.text.size(), &d.root, nullptr, 0) || d.root.type != WICK_JSON_OBJECT) {
    d.state = NOTES_BAD_JSON;
    return d;
  }
  d.state = NOTES_OK;
  return d;
}

bool files_of(const notes_doc &d, wick_json_value *files) {
  if (d.state != NOTES_OK) return false;
  wick_json_iter it;
  wick_json_iter_init(&it, &d.root);
  wick_json_value k, v;
  while (wick_json_next_member(&it, &k, &v))
    if (wick_json_key_is(&k, "files") && v.type == WICK_JSON_OBJECT) {
      *files = v;
      return true;
    }
  return false;
}

// Keys are names of files: matched by the path case rule (exactly on Linux).
bool key_matches(const wick_json_value *key, const std::string &name) {
  if (key->type != WICK_JSON_STRING) return false;
  char buf[1024];
  uint32_t flags = 0;
  wick_json_string_copy(key, buf, sizeof buf, &flags);
  // A key too long for the buffer matches nothing, so its entry is carried through rather than
  // compared by its first part.
  if (flags & WICK_JSON_TRUNCATED) return false;
  return plat_path_equal(buf, name);
}

// Copies the source bytes of a value, which keeps number spelling, escapes and inner spacing as
// they were.
void write_span(wick_json_writer *w, const wick_json_value &v) { wick_json_write_bytes(w, v.start, v.len); }

void write_note(wick_json_writer *w, const wick_note *n, const wick_json_value *old) {
  const char *author = n->author && *n->author ? n->author : "wickframe";
  wick_json_write_raw(w, "{\"text\": ");
  wick_json_write_string(w, n->text ? n->text : "", wick_notes_max_text);
  wick_json_write_raw(w, ", \"at\": ");
  wick_json_write_string(w, n->time, 32);
  wick_json_write_raw(w, ", \"by\": ");
  wick_json_write_string(w, author, 64);
  // Members of the old entry other than the three just written are kept. An old value that is not
  // an object is replaced outright.
  if (old && old->type == WICK_JSON_OBJECT) {
    wick_json_iter it;
    wick_json_iter_init(&it, old);
    wick_json_value k, v;
    while (wick_json_next_member(&it, &k, &v)) {
      if (wick_json_key_is(&k, "text") || wick_json_key_is(&k, "at") || wick_json_key_is(&k, "by")) continue;
      wick_json_write_raw(w, ", ");
      write_span(w, k);
      wick_json_write_raw(w, ": ");
      write_span(w, v);
    }
  }
  wick_json_write_char(w, '}');
}

// entries and others tell whether the new document holds anything worth a file; touched tells
// whether it differs in the entry asked for.
struct build_counts {
  int entries = 0, others = 0;
  bool touched = false;
};

// Writes the whole document with one entry replaced, added or left out. The update runs it twice,
// once to measure and once to fill, so the same input must give the same bytes.
build_counts build(wick_json_writer *w, const notes_doc &d, const std::string &name, const wick_note *n) {
  build_counts c;
  bool written = false;
  // The count is tested before it goes up, so the first entry gets no comma.
  auto entry_start = [&] { wick_json_write_raw(w, c.entries++ ? ",\n    " : "\n    "); };
  auto write_entry = [&](const wick_json_value *old) {
    entry_start();
    wick_json_write_string(w, name.c_str(), name.size());
    wick_json_write_raw(w, ": ");
    if (n->mode == 1) write_note(w, n, old);
    else wick_json_write_raw(w, n->value);
    written = true;
  };
  wick_json_write_raw(w, "{\n  \"annotations\": 1,\n  \"files\": {");
  wick_json_value files;
  if (files_of(d, &files)) {
    wick_json_iter it;
    wick_json_iter_init(&it, &files);
    wick_json_value k, v;
    while (wick_json_next_member(&it, &k, &v)) {
      if (key_matches(&k, name)) {
        c.touched = true;
        // The first matching key is replaced in place and further matches are dropped, so one
        // entry remains. In mode 0 each match is dropped.
        if (n->mode != 0 && !written) write_entry(&v);
        continue;
      }
      entry_start();
      write_span(w, k);
      wick_json_write_raw(w, ": ");
      write_span(w, v);
    }
  }
  // No key matched, so the entry goes after the existing ones.
  if (n->mode != 0 && !written) {
    write_entry(nullptr);
    c.touched = true;
  }
  wick_json_write_raw(w, c.entries ? "\n  }" : "}");
  if (d.state == NOTES_OK) {
    wick_json_iter it;
    wick_json_iter_init(&it, &d.root);
    wick_json_value k, v;
    while (wick_json_next_member(&it, &k, &v)) {
      // These two were already written above; copying them as well would give the document
      // duplicate members.
      if (wick_json_key_is(&k, "annotations") || wick_json_key_is(&k, "files")) continue;
      wick_json_write_raw(w, ",\n  ");
      write_span(w, k);
      wick_json_write_raw(w, ": ");
      write_span(w, v);
      ++c.others;
    }
  }
  wick_json_write_raw(w, "\n}\n");
  return c;
}

// Cuts at max bytes without splitting a UTF-8 sequence, then trims trailing blanks.
std::string clip_text(const char *text) {
  std::string t = text ? text : "";
  if (t.size() > wick_notes_max_text) {
    // Steps back over continuation bytes to the last lead byte and checks whether its sequence
    // fits. With the limit at 4095, a three-byte character starting at 4094 would end at 4097, so
    // the cut moves back to 4094.
    size_t cut = wick_notes_max_text;
    size_t lead = cut;
    while (lead > 0 && ((unsigned char)t[lead - 1] & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      unsigned char b = (unsigned char)t[lead - 1];
      size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (lead - 1 + len > cut) cut = lead - 1;
    }
    t.resize(cut);
  }
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.pop_back();
  return t;
}

// The stamp takes 20 characters for a four-digit year and is in UTC, so notes from different time
// zones compare directly.
void utc_stamp(char out[32]) {
  time_t now = time(nullptr);
  struct tm tm;
  gmtime_r(&now, &tm);
  std::snprintf(out, 32, "%04u-%02u-%02uT%02u:%02u:%02uZ", (unsigned)tm.tm_year + 1900, (unsigned)tm.tm_mon + 1,
                (unsigned)tm.tm_mday, (unsigned)tm.tm_hour, (unsigned)tm.tm_min, (unsigned)tm.tm_sec);
}

// The raw value of the entry for name in the folder's file; false when there is none.
bool find_value(const std::string &folder, const std::string &name, std::string *value) {
  // An unreadable or malformed file gives false here too, just like a missing entry.
  notes_doc d = read_notes(folder);
  wick_json_value files;
  if (!files_of(d, &files)) return false;
  wick_json_iter it;
  wick_json_iter_init(&it, &files);
  wick_json_value k, v;
  while (wick_json_next_member(&it, &k, &v))
    if (key_matches(&k, name)) {
      // Copied out because the document the span points into is gone after the return.
      value->assign(v.start, v.len);
      return true;
    }
  return false;
}

}  // namespace

// Reads, rebuilds and replaces the folder's document. It takes no lock itself, so that a caller
// can put several steps under one guard, as carrying a note does.
bool wick_notes_update(const char *folder, const char *name, const wick_note *note, char *msg, int size) {
  std::string dir = folder ? folder : "", nm = name ? name : "";
  if (!note || dir.empty() || nm.empty() || (note->mode == 2 && !note->value) || note->mode < 0 || note->mode > 2) {
    set_msg(msg, size, "NO FOLDER TO HOLD IT");
    return false;
  }
  notes_doc d = read_notes(dir);
  if (d.state == NOTES_BAD_JSON) {
    set_msg(msg, size, "THE NOTES FILE IS NOT JSON");
    return false;
  }
  if (d.state == NOTES_UNREADABLE) {
    set_msg(msg, size, "COULDN'T READ THE NOTES");
    return false;
  }
  wick_json_writer w;
  // With no buffer the writer only counts, which gives the size for the real pass.
  wick_json_writer_init(&w, nullptr, 0);
  build_counts c = build(&w, d, nm, note);
  // Removing a note that does not exist succeeds without touching the disk.
  if (!c.touched) return true;
  uint64_t need = wick_json_writer_finish(&w);
  std::string out;
  try {
    out.resize(need + 1);
  } catch (...) {
    set_msg(msg, size, "OUT OF MEMORY");
    return false;
  }
  wick_json_writer_init(&w, out.data(), out.size());
  build(&w, d, nm, note);
  out.resize(wick_json_writer_finish(&w));
  // Temporary files a crash left behind are cleared while the lock is held.
  plat_file_clean_temps(dir, 600, k_notes_name);
  // When neither entries nor foreign members remain, the file is deleted instead of leaving an
  // empty document in the folder.
  bool ok = (c.entries || c.others) ? plat_file_replace(notes_file(dir), out) : plat_file_delete(notes_file(dir));
  if (!ok) set_msg(msg, size, "COULDN'T WRITE THE NOTES");
  return ok;
}

bool wick_notes_set(const char *path, const char *text, const char *author, char *msg, int size) {
  set_msg(msg, size, "");
  std::string folder, name;
  if (!split_path(path, &folder, &name)) {
    set_msg(msg, size, "NO FOLDER TO HOLD IT");
    return false;
  }
  std::string t = clip_text(text);
  wick_note n{};
  // The mode is chosen after clipping, so text made only of blanks removes the note just as null
  // does.
  n.mode = t.empty() ? 0 : 1;
  n.text = t.c_str();
  n.author = author;
  utc_stamp(n.time);
  wick_notes_guard guard;
  if (!guard.held()) {
    set_msg(msg, size, "THE NOTES ARE BUSY");
    return false;
  }
  return wick_notes_update(folder.c_str(), name.c_str(), &n, msg, size);
}

bool wick_notes_carry(const char *from, const char *to, bool keep) {
  std::string f_dir, f_name, t_dir, t_name;
  if (!split_path(from, &f_dir, &f_name) || !split_path(to, &t_dir, &t_name)) return false;
  // Names are compared exactly here, so a rename that changes only letter case still goes on to
  // update the key.
  if (plat_path_equal(f_dir, t_dir) && f_name == t_name) return false;
  wick_notes_guard guard;
  if (!guard.held()) return false;
  std::string value;
  if (!find_value(f_dir, f_name, &value)) return false;
  wick_note n{};
  n.mode = 2;
  n.value = value.c_str();
  // The new entry is written before the old one is removed, so a failure here leaves the note
  // where it was.
  if (!wick_notes_update(t_dir.c_str(), t_name.c_str(), &n, nullptr, 0)) return false;
  // Where paths ignore case, renaming "A.wav" to "a.wav" makes both names match the same key, and
  // removing the old one would delete the entry just written.
  if (!keep && !(plat_path_equal(f_dir, t_dir) && plat_path_equal(f_name, t_name))) {
    // Zero-initialised, so its mode is 0, which removes. The result is not checked: the note has
    // already reached its new place.
    wick_note gone{};
    wick_notes_update(f_dir.c_str(), f_name.c_str(), &gone, nullptr, 0);
  }
  return true;
}

bool wick_notes_move(const char *from, const char *to) { return wick_notes_carry(from, to, false); }

bool wick_recycle(const char *path, char *msg, int size) {
  set_msg(msg, size, "");
  if (!path || !*path || std::strlen(path) > plat_path_max) {
    set_msg(msg, size, "GONE");
    return false;
  }
  std::string p = plat_path_trim(path);
  // lstat looks at the link itself, so a symbolic link whose target is missing can still be
  // recycled.
  struct stat st;
  if (p.empty() || lstat(p.c_str(), &st) != 0) {
    set_msg(msg, size, "GONE");
    return false;
  }
  std::string why;
  // Success also requires that the path is really gone, so a note is not dropped for a file that
  // is still there.
  if (!plat_trash(p, &why) || lstat(p.c_str(), &st) == 0) {
    set_msg(msg, size, "THE RECYCLE BIN REFUSED IT");
    return false;
  }
  // Runs after the move and takes its own guard. Its result is ignored, because the file is
  // already in the trash.
  wick_notes_set(p.c_str(), nullptr, nullptr, nullptr, 0);
  return true;
}

bool wick_notes_repair(const char *folder, char *msg, int size) {
  set_msg(msg, size, "");
  if (!folder || !*folder) return false;
  wick_notes_guard guard;
  if (!guard.held()) {
    set_msg(msg, size, "THE NOTES ARE BUSY");
    return false;
  }
  notes_doc d = read_notes(folder);
  // Only a malformed document is moved. A good or absent one returns true at once, and an
  // unreadable one returns false and stays in place.
  if (d.state != NOTES_BAD_JSON) return d.state != NOTES_UNREADABLE;
  std::string file = notes_file(folder), aside = file + ".broken";
  // Takes the first unused name, ".broken", then ".broken-2" and so on, so an earlier file set
  // aside is not overwritten.
  for (int i = 2; plat_file_exists(aside) || plat_dir_exists(aside); ++i) aside = file + ".broken-" + std::to_string(i);
  if (std::rename(file.c_str(), aside.c_str()) != 0) {
    set_msg(msg, size, "COULDN'T WRITE THE NOTES");
    return false;
  }
  return true;
}
