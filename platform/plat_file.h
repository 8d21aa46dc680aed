// Files: whole-file reads, atomic replacement, identity for change checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a once-a-second change check compares: time, size and inode together.
struct plat_file_id {
  int64_t mtime_ns;
  int64_t size;
  uint64_t inode;
  bool exists;
};

bool operator==(const plat_file_id &a, const plat_file_id &b);

plat_file_id plat_file_identity(const std::string &path);

enum plat_read_result { PLAT_READ_OK, PLAT_READ_MISSING, PLAT_READ_ERROR };

// Reads a whole file (at most max_bytes; more is an error). MISSING only when the file does not exist,
// so callers never take an unreadable file for an absent one.
plat_read_result plat_file_read(const std::string &path, std::string *out, size_t max_bytes = 64u << 20);

// Writes a temporary file in the same folder, fsyncs it, renames it over the target and fsyncs the folder;
// retried a few times. The target is either the old or the new content, never half-written.
bool plat_file_replace(const std::string &path, const void *data, size_t size);
bool plat_file_replace(const std::string &path, const std::string &text);

// Appends bytes in one write (for line-oriented files); creates the file when missing. A file whose
// last byte is not a line feed gets one first, so the new bytes start a line of their own. Refuses a
// symbolic link and anything that is not a regular file, so nothing is written where a link points.
bool plat_file_append(const std::string &path, const void *data, size_t size);

// Reads at most max_bytes from the start of a regular file; *cut (may be null) tells the file was
// longer. The file is opened without blocking and checked on the open descriptor, so a FIFO or device
// swapped in is refused at once instead of blocking the reader. MISSING only when nothing is there.
plat_read_result plat_file_read_regular(const std::string &path, std::string *out, size_t max_bytes, bool *cut);
// The same for the last max_bytes of the file (all of it when shorter).
plat_read_result plat_file_read_tail(const std::string &path, std::string *out, size_t max_bytes);

// Deletes the temporary files of interrupted replacements (name.tmp-PID-N) in folder that were last
// changed more than min_age_s seconds ago. Returns how many were removed.
// With only_of, only the temporary files of that one target name, in this form and in the family
// applications' form (name.PID.N.tmp); other files of a user's folder are never touched.
int plat_file_clean_temps(const std::string &folder, double min_age_s, const char *only_of = nullptr);

bool plat_file_exists(const std::string &path);
// The lines of a text, split at each line feed (a carriage return before it is kept); a last line
// without one counts, an empty text has none.
std::vector<std::string> plat_text_lines(const std::string &text);
bool plat_dir_exists(const std::string &path);
bool plat_file_delete(const std::string &path);
