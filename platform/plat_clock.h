// The clock: a monotonic counter in seconds, and sleeping.
#pragma once

double plat_seconds(void);          // monotonic seconds since an arbitrary start
void plat_sleep(double seconds);    // sleeps at least this long (nothing for <= 0)
double plat_wall_seconds(void);     // seconds since 1970 UTC (for timestamps)
