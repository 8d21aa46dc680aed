// Decoded pictures on their way from a player's thread to the UI thread's texture: a few slots
// under a mutex, each a whole picture with its time. The UI thread takes the newest one that is due.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

struct plat_video_picture {
  std::vector<uint8_t> pixels;
  int w = 0, h = 0, pitch = 0;
  double pts = 0;  // seconds
  int serial = 0;  // the seek generation it belongs to
};

struct plat_video_frames {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<plat_video_picture> queue;
  std::vector<plat_video_picture> spare;  // buffers kept for reuse
  size_t depth = 3;
  uint32_t sdl_format = 0;  // SDL_PIXELFORMAT_* of every picture
  bool abort = false;
  // UI thread's view.
  int shown_serial = -1;
  long shown = 0, dropped = 0;
  double worst_offset = 0, offset_sum = 0;
  long offsets = 0;
};

// A buffer for the next picture (a reused one when there is one). Any thread.
plat_video_picture plat_video_frames_blank(plat_video_frames *q);
// Player thread: queues a picture, waiting while the queue is full; false when aborted.
bool plat_video_frames_push(plat_video_frames *q, plat_video_picture &&p);
// Player thread: replaces whatever waits with this picture (for players that pace themselves).
void plat_video_frames_put_latest(plat_video_frames *q, plat_video_picture &&p);
// Drops every queued picture of an older serial than serial.
void plat_video_frames_flush(plat_video_frames *q, int serial);
void plat_video_frames_abort(plat_video_frames *q);
bool plat_video_frames_empty(plat_video_frames *q, int serial);
// UI thread: uploads the newest picture of this serial due at clock (the first one of a serial is
// always due) into *tex; true when the picture changed. clock < 0: every picture is due.
bool plat_video_frames_upload(plat_video_frames *q, int serial, double clock, SDL_Renderer *r, SDL_Texture **tex);
