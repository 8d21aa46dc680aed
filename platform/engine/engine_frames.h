// Screencast frames decoded on a thread of their own. The link's reader hands each frame over
// (still base64 JPEG) and goes on at once, so replies never wait behind a decode. The hand-over is
// one slot: a frame not yet taken when a newer one comes is dropped undecoded, so under load only
// the newest frame is decoded and nothing is decoded that nobody would see.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Surface;
struct engine_frames;

struct engine_frame_sink {
  void *user;
  // On the decoder thread: the frame in ARGB8888 (the sink owns it), the page area it shows, the
  // number the reader gave it when it arrived and the session it came on.
  void (*decoded)(void *user, SDL_Surface *argb, float css_w, float css_h, uint64_t arrival,
                  const std::string &session);
};

engine_frames *engine_frames_start(const engine_frame_sink &sink);
// From the reader: takes the frame's text (moved), replacing one still waiting.
void engine_frames_post(engine_frames *f, std::string &&base64_jpeg, float css_w, float css_h, uint64_t arrival,
                        const std::string &session);
// Ends the thread after the decode under way; frames still waiting are dropped.
void engine_frames_stop(engine_frames *f);
// Tests: frames decoded and frames dropped undecoded so far.
uint64_t engine_frames_decoded(const engine_frames *f);
uint64_t engine_frames_dropped(const engine_frames *f);
