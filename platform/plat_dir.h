// Reading folders without following links: entries come with their kind, size and write time from
// one fstatat each; a symbolic link reports what it points to but is never entered, so link loops
// cannot recur. Folders are opened relative to their parent's descriptor.
#pragma once
#include <cstdint>
#include <string>

struct plat_dir;

enum plat_dir_kind { PLAT_DIR_FILE, PLAT_DIR_FOLDER, PLAT_DIR_OTHER };

struct plat_dir_entry {
  const char *name;  // valid until the next plat_dir_next
  plat_dir_kind kind;
  bool is_link;      // kind, size and time are the target's; a folder behind a link cannot be opened
  uint64_t size;
  double mtime_ms;   // milliseconds since 1970 UTC
};

plat_dir *plat_dir_open(const std::string &path);  // none when it cannot be read
// A sub-folder by name; none for a link, a non-folder or an unreadable folder.
plat_dir *plat_dir_open_at(plat_dir *parent, const char *name);
// The next entry other than "." and ".."; false at the end. An entry that vanished meanwhile is skipped.
bool plat_dir_next(plat_dir *d, plat_dir_entry *out);
void plat_dir_close(plat_dir *d);
