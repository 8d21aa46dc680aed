// Unpacking refuses every entry that could write outside the destination.
#include "platform/plat_archive.h"
#include "test_support.h"

#include <gtest/gtest.h>

// Links and the fifo are refused for their type, even though their own names stay inside the
// folder: a link there could lead a later write elsewhere.
TEST(plat_archive, refuses_entries_that_leave_the_folder) {
  test_temp_dir tmp;
  // Each archive is made by Python's zipfile/tarfile, which write such names as they are given.
  struct row {
    const char *name;
    const char *python;  // builds archive "a" in the temp folder
    bool ok;
  } rows[] = {
      {"plain zip", "z=zipfile.ZipFile('a','w'); z.writestr('top/x','1'); z.writestr('y','2'); z.close()", true},
      {"dot-dot", "z=zipfile.ZipFile('a','w'); z.writestr('top/../../x','1'); z.close()", false},
      {"absolute", "t=tarfile.open('a','w'); i=tarfile.TarInfo('/tmp/wick-abs'); i.size=1; t.addfile(i, io.BytesIO(b'1')); t.close()", false},
      {"symlink", "t=tarfile.open('a','w'); i=tarfile.TarInfo('l'); i.type=tarfile.SYMTYPE; i.linkname='/etc'; t.addfile(i); t.close()", false},
      {"hard link", "t=tarfile.open('a','w'); i=tarfile.TarInfo('h'); i.type=tarfile.LNKTYPE; i.linkname='/etc/passwd'; t.addfile(i); t.close()", false},
      {"fifo", "t=tarfile.open('a','w'); i=tarfile.TarInfo('f'); i.type=tarfile.FIFOTYPE; t.addfile(i); t.close()", false},
  };
  for (const row &r : rows) {
    std::string dest = tmp.file(std::string("out-") + r.name);
    // Every archive is named "a", so the last one is removed first; if Python then fails, no older
    // archive can stand in for the new one. The quotes around dest are needed because row names
    // contain spaces.
    test_run_command("mkdir -p '" + dest + "' && cd '" + tmp.path + "' && rm -f a && python3 -c \"import io, tarfile, zipfile; " +
                     r.python + "\"");
    std::string why;
    EXPECT_EQ(plat_archive_extract(tmp.file("a"), dest, &why), r.ok) << r.name << ": " << why;
    if (r.ok) {
      EXPECT_EQ(test_read_file(dest + "/top/x"), "1");
    }
  }
  // The dot-dot entry would resolve to x beside its out- folder, so anything here other than those
  // folders and the archive has escaped.
  EXPECT_EQ(test_run_command("ls -A '" + tmp.path + "' | grep -v '^out-\\|^a$'"), "");
  // The absolute entry would land outside the temp folder, where the listing above cannot see it.
  EXPECT_FALSE(test_run_command("ls /tmp/wick-abs 2>/dev/null").size());
}
