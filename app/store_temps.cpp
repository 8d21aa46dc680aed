/*
 * Sweeps the family folder and two folders beneath it in turn, sums what each sweep removed, and
 * writes to stderr only when that sum is positive.
 */
#include "app/store_temps.h"

#include "app/session.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <cstdio>

int store_temps_clean(void) {
  std::string family = plat_family_dir();
  int removed = 0;
  for (const char *sub : {"", "wickpane-windows", "wickpane-imprints"})
    removed += plat_file_clean_temps(*sub ? plat_join(family, sub) : family, STORE_TEMPS_MIN_AGE_S);
  if (removed > 0) std::fprintf(stderr, "wickpane: removed %d temporary file(s) of interrupted writes\n", removed);
  return removed;
}
