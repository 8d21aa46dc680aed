#include "app/app_main.h"

#include "platform/plat_clock.h"

int app_main(int, char **) { return 0; }

double app_clock_seconds(void) { return plat_seconds(); }
