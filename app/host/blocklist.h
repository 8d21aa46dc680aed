// Block list: the shared text file of tracker and advertising hosts the request filter enforces,
// its default content, and the "block." commands. UI thread only.
#pragma once
#include <cstddef>
#include <string>

// The file: <roaming>/Quillmar/wickpane-block.txt unless a path was set (tests set their own).
void blocklist_set_path(const std::string &path);
const std::string &blocklist_path(void);

// Loads the file and hands its text and the switch (the `blocklist` setting) to the request filter.
// A missing file is created with the default list; an empty file stays empty; a file that exists but
// cannot be read (or is over 4 MiB) is left alone and the list keeps its last loaded entries.
// Returns whether the file's identity could be read.
bool blocklist_load(bool on);
// True when the file's time, size or inode differ from the last load (the once-a-second check).
bool blocklist_file_changed(void);
// False while the file exists but cannot be read: the commands then refuse to edit it.
bool blocklist_readable(void);

bool blocklist_write_default(void);           // rewrites the file with the default list (atomic replace)
// Adds or removes one exact line of the file as it is now (atomic replace), then loads the list again.
// Returns changed; false also when the file cannot be read or written.
bool blocklist_set_host(const char *host, bool add);
const char *blocklist_text(void);             // the text as last loaded ("" when none)
const char *const *blocklist_defaults(size_t *count);

// The "block." commands (block.list, block.add, block.remove, block.reset, block.seen): JSON arguments in,
// one JSON object written into the answer buffer. Returns false when the name is not one of them.
bool blocklist_tool(const char *name, const char *args_json, char *answer, size_t capacity);
