// The mascot's voice: a line with a recording in the voice folder plays that recording (16-bit mono
// WAV, peak-normalised); any other line is spoken by the speech engine. Both play through one SDL
// audio queue, and while they play the voice says which word of the line is being said and how open
// the mouth is. Callers honour the fiz_voice setting. UI thread only.
#pragma once

#include <cstdint>

// Stops what plays, then plays the line's recording or speaks it; true when sound started.
bool voice_speak(const char *line);
// Once a frame: the current word (byte offset and length into the line, -1 and 0 when none) and the
// mouth level 0..1; true while the voice speaks.
bool voice_poll(float dt, int32_t *word_offset, int32_t *word_length, float *mouth);
void voice_stop(void);
void voice_shutdown(void);  // at exit: stops and closes the audio device
