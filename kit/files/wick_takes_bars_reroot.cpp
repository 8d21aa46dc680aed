// The bars strip's shifts follow a renamed file (none are kept yet).
#include "kit/files/wick_takes_internal.h"

bool wick_takes_bars_reroot(wick_takes *, const char *, const char *) { return false; }
