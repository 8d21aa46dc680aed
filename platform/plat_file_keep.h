// A second name for a file's current content, kept while the file itself is rewritten: the split's
// copy of the original, moved to the trash once the split has replaced it.
#pragma once

// A hard link where the file system has them, else a byte copy (synced). Never replaces anything
// already at `to`; false when `to` exists or nothing could be made (a half copy is removed).
bool plat_file_keep_copy(const char *from, const char *to);
