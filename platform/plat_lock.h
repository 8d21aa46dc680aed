// Named locks standing for the named kernel mutexes of a desktop session.
// A lock is a file under the runtime folder held with flock(); it is released when its holder
// closes it or the process ends, so a crashed window never leaves a stale claim.
#pragma once
#include <string>

struct plat_lock;

// Takes the named lock. Returns none when another process holds it (or on error).
plat_lock *plat_lock_take(const char *name);
// Releases and frees the lock; none is ignored.
void plat_lock_release(plat_lock *lock);
// True while some process (this one included) holds the named lock. Never takes the lock, so probing
// cannot make the holder-to-be fail its own single-instance test.
bool plat_lock_held(const char *name);

// An exclusive lock on byte 0 of a lock file (an open-file-description lock, so two threads or two
// processes exclude each other) used to serialise a short critical section between processes, for
// example the family's shared files. The file is created when missing and never written.
// Waits without bound; returns a descriptor, or -1.
int plat_lock_file_wait(const std::string &path);
// Tries for at most timeout_ms, so one hung holder cannot freeze the caller; -1 on timeout or error.
int plat_lock_file_try(const std::string &path, int timeout_ms);
void plat_lock_file_release(int fd);
