// Files: whole-file reads, atomic replacement, identity for change checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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

// Appends bytes in one write (for JSON-lines files); creates the file when missing.
bool plat_file_append(const std::string &path, const void *data, size_t size);

bool plat_file_exists(const std::string &path);
bool plat_dir_exists(const std::string &path);
bool plat_file_delete(const std::string &path);
