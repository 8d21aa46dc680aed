// Short notes about files, kept per folder in a ".annotations" JSON file beside them and shared with
// the family's other applications: whatever this store does not understand is carried through byte
// for byte. Every change reads the folder's file, rebuilds it and replaces it whole, under the
// family's shared.lock (so two processes never lose each other's change) and a process mutex.
#pragma once
#include <cstddef>

struct wick_note {
  int mode;            // 0 remove the entry, 1 write a text note, 2 write value unchanged
  const char *text;    // mode 1
  const char *author;  // mode 1; none or empty is "wickframe"
  const char *value;   // mode 2: the complete JSON text of a note value
  char time[32];       // mode 1: "at", UTC "YYYY-MM-DDTHH:MM:SSZ"
};

constexpr size_t wick_notes_max_text = 4095;
constexpr size_t wick_notes_max_file = 16u << 20;

// Sets (or with none or blank text removes) the note of a file, stamped with the time and author.
bool wick_notes_set(const char *path, const char *text, const char *author, char *msg, int size);
// The note of a file follows it to a new path (removed at the old one unless keep).
bool wick_notes_move(const char *from, const char *to);
bool wick_notes_carry(const char *from, const char *to, bool keep);
// Moves a file or folder to the trash (restorable from the file manager) and drops its note.
bool wick_recycle(const char *path, char *msg, int size);
// A notes file that is not JSON blocks every change until it is repaired: it is kept aside as
// ".annotations.broken" (or ".annotations.broken-N") and the folder starts with no notes.
// True when the folder's file is fine, absent, or was moved aside.
bool wick_notes_repair(const char *folder, char *msg, int size);

// One entry of one folder's file; the caller holds a wick_notes_guard.
bool wick_notes_update(const char *folder, const char *name, const wick_note *note, char *msg, int size);

// Holds the process mutex and the family's shared.lock (tried for a bounded time, so a hung
// process cannot freeze the caller).
struct wick_notes_guard {
  wick_notes_guard();
  ~wick_notes_guard();
  bool held() const { return fd >= 0; }
  wick_notes_guard(const wick_notes_guard &) = delete;
  wick_notes_guard &operator=(const wick_notes_guard &) = delete;

 private:
  int fd = -1;
  bool locked = false;
};
