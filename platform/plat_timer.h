// A high-resolution one-shot wait (timerfd on CLOCK_MONOTONIC) for frame pacing.
#pragma once

struct plat_timer;

plat_timer *plat_timer_create(void);          // NULL when the system has no timer for us
void plat_timer_destroy(plat_timer *timer);   // accepts NULL
// Arms the timer relative to now and waits for it, giving up after the wait plus 2 ms.
// False when the timer could not be armed (the caller then sleeps another way).
bool plat_timer_wait(plat_timer *timer, double seconds);
