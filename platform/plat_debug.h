// Debugger output: the kit's warnings when it is misused. On Linux this is stderr.
#pragma once

// printf-style; one line, a newline is added. Never fails.
void wick_debug_warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Tests may count warnings: the number written since start.
int wick_debug_warn_count(void);
