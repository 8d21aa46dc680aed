/*
 * Copies a package entry by entry from a libarchive reader to a libarchive disk writer. An entry's
 * path, link fields and type are checked before its header is written, and its path and
 * permissions are rewritten so that it lands under dest. The first failure ends the run with a
 * reason; entries already written stay. Both handles free themselves on return.
 */
#include "platform/plat_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

// A path is kept only when every component stays below the destination.
static bool path_is_inside(const std::string &p) {
  if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos) return false;
  size_t at = 0;
  while (at <= p.size()) {
    size_t slash = p.find('/', at);
    if (slash == std::string::npos) slash = p.size();
    // Whole components are compared: "a/../b" is refused, while "a..b" passes.
    if (p.compare(at, slash - at, "..") == 0 && slash - at == 2) return false;
    at = slash + 1;
  }
  return true;
}

bool plat_archive_extract(const std::string &archive, const std::string &dest, std::string *why) {
  auto fail = [&](const char *reason) {
    if (why) *why = reason;
    return false;
  };
  std::unique_ptr<struct archive, decltype(&archive_read_free)> in(archive_read_new(), archive_read_free);
  std::unique_ptr<struct archive, decltype(&archive_write_free)> out(archive_write_disk_new(), archive_write_free);
  if (!in || !out) return fail("out of memory");
  archive_read_support_format_all(in.get());
  archive_read_support_filter_all(in.get());
  // Written as plain files of this user: no owner, no set-id bits, no following of links on the way.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(in.get(), archive.c_str(), 1 << 16) != ARCHIVE_OK) return fail("cannot read");
  for (;;) {
    archive_entry *e = nullptr;
    int rc = archive_read_next_header(in.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    // ARCHIVE_WARN itself passes; the more negative codes, ARCHIVE_FAILED and ARCHIVE_FATAL, stop
    // the run.
    if (rc < ARCHIVE_WARN) return fail("broken archive");
    const char *name = archive_entry_pathname(e);
    std::string path = name ? name : "";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "." || path == "./") continue;
    // The path check has to follow this strip: ".//etc" turns into "/etc" and is then refused as
    // absolute.
    if (path.rfind("./", 0) == 0) path.erase(0, 2);
    if (!path_is_inside(path)) return fail("entry outside the folder");
    // A hard link can carry the regular file type, so the type test below would not catch it.
    if (archive_entry_hardlink(e) || archive_entry_symlink(e)) return fail("link entry");
    mode_t type = archive_entry_filetype(e);
    if (type != AE_IFREG && type != AE_IFDIR) return fail("special entry");
    archive_entry_set_pathname(e, (dest + "/" + path).c_str());
    // Owner access is added, and write access for group and others removed: a file's 0444 becomes
    // 0644, and 04777 becomes 0755.
    archive_entry_set_perm(e, (archive_entry_perm(e) & 0755) | (type == AE_IFDIR ? 0700 : 0600));
    if (archive_write_header(out.get(), e) < ARCHIVE_WARN) return fail("cannot write");
    if (type == AE_IFREG && archive_entry_size(e) > 0) {
      const void *buf;
      size_t size;
      la_int64_t offset;
      for (;;) {
        int r = archive_read_data_block(in.get(), &buf, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return fail("broken archive");
        if (archive_write_data_block(out.get(), buf, size, offset) < ARCHIVE_WARN) return fail("cannot write");
      }
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) return fail("cannot write");
  }
  // Closing applies folder times and permissions that libarchive held back, so it can still fail.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return fail("cannot write");
  return true;
}
