// Program entry, start-up and shut-down of one browser window process.
#pragma once

int app_main(int argc, char **argv);
double app_clock_seconds(void);
