// A descriptor that becomes readable whenever the engine layer wakes the UI thread (alongside its SDL
// wake event), so a wait that polls sockets also ends the moment an engine reply or frame arrives.
#pragma once

// The process's wake descriptor (an eventfd; -1 when none could be made). Never closed.
int plat_engine_wake_fd(void);
// Takes what was signalled, so the descriptor waits again. Call before looking at the SDL queue.
void plat_engine_wake_drain(void);
// Any thread: marks a wake (after pushing the SDL event).
void engine_wake_signal(void);
