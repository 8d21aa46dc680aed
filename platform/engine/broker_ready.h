// Start-up handshake between a window and the broker it starts: the broker writes one byte on an
// inherited pipe once its socket listens, so the window connects the moment it can instead of
// polling. The pipe closing without that byte means the broker ended (its engine would not start).
#pragma once
#include <string>
#include <vector>

// Starts the broker for argv with the write end of a fresh pipe as its descriptor 3. Returns the pid
// (or -1) and sets *ready_fd to the read end (-1 when no pipe could be made: the caller polls then).
int broker_ready_spawn(const std::vector<std::string> &argv, int *ready_fd);

// Waits up to seconds for the broker's byte; true when it came. Closes ready_fd.
bool broker_ready_wait(int ready_fd, double seconds);

// In the broker: keeps the inherited pipe (if any) from its own children. Call first.
void broker_ready_take(void);
// In the broker: tells the window that started it that the socket listens.
void broker_ready_signal(void);
