// Leftovers of interrupted atomic writes in the family's folders.
#pragma once

enum { STORE_TEMPS_MIN_AGE_S = 600 };  // a replacement takes milliseconds: older temporary files were left

// Deletes the temporary files (name.tmp-PID-N) that interrupted replacements left in the family folder,
// its windows folder and its imprints folder, when older than STORE_TEMPS_MIN_AGE_S. Returns the count.
int store_temps_clean(void);
