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

// Waits (blocking) for an exclusive lock on a file used to serialise a short critical section
// between processes (for example the family's shared files). Returns a descriptor, or -1.
int plat_lock_file_wait(const std::string &path);
void plat_lock_file_release(int fd);
