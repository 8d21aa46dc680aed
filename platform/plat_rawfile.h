// Raw file handles for readers and writers that stream a file in blocks (the audio engine's WAV code).
// Reads open without blocking and accept only regular files, so a FIFO or device named like a sound
// file never stalls a decoding thread. Writes either create exclusively or replace, and report every
// short write and a failed close.
#pragma once
#include <cstdint>

struct plat_rawfile;

enum plat_raw_open { PLAT_RAW_OK = 0, PLAT_RAW_MISSING = -1, PLAT_RAW_NOT_REGULAR = -2 };

// --- Reading ---------------------------------------------------------------------------------------
plat_raw_open plat_raw_open_read(const char *path, plat_rawfile **out);  // *out null unless OK
int64_t plat_raw_read(plat_rawfile *f, void *buf, int64_t n);            // bytes read (< n at the end), -1 error
bool plat_raw_skip(plat_rawfile *f, int64_t n);                          // moves forward n bytes (may pass the end)
bool plat_raw_seek(plat_rawfile *f, int64_t pos);                        // to an absolute offset
int64_t plat_raw_tell(const plat_rawfile *f);
int64_t plat_raw_size(const plat_rawfile *f);                            // size when opened

// --- Writing ---------------------------------------------------------------------------------------
// exclusive: fail when anything (a file, a link) already has that name; else create or truncate.
plat_rawfile *plat_raw_create(const char *path, bool exclusive);
bool plat_raw_write(plat_rawfile *f, const void *buf, int64_t n);  // all of it or false
bool plat_raw_sync(plat_rawfile *f);                               // data on disk

// Closes; false when the close reported an error (a write that never reached the file). Null is fine.
bool plat_raw_close(plat_rawfile *f);

// Renames from over to and syncs the folder; false (and nothing moved) on failure.
bool plat_raw_move_replace(const char *from, const char *to);
