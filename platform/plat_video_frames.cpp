/*
 * Moves decoded pictures from the thread that makes them to the thread that draws, with buffers
 * circulating between a queue and a spare list. A producer takes a blank, fills it and queues it,
 * either waiting for room or replacing what waits; the drawing side picks one by clock, copies it
 * into a texture and returns its buffer to the spares. The queue, the spares and the abort flag
 * are touched only under the one mutex.
 */
#include "platform/plat_video_frames.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

plat_video_picture plat_video_frames_blank(plat_video_frames *q) {
  std::lock_guard<std::mutex> hold(q->lock);
  // With no spare, the caller gets an empty picture and must size its pixels itself.
  if (q->spare.empty()) return {};
  plat_video_picture p = std::move(q->spare.back());
  q->spare.pop_back();
  return p;
}

bool plat_video_frames_push(plat_video_frames *q, plat_video_picture &&p) {
  std::unique_lock<std::mutex> hold(q->lock);
  q->changed.wait(hold, [q] { return q->abort || q->queue.size() < q->depth; });
  // After an abort the picture is not moved from, so the caller still owns it.
  if (q->abort) return false;
  q->queue.push_back(std::move(p));
  return true;
}

void plat_video_frames_put_latest(plat_video_frames *q, plat_video_picture &&p) {
  std::lock_guard<std::mutex> hold(q->lock);
  while (!q->queue.empty()) {
    q->spare.push_back(std::move(q->queue.front()));
    q->queue.pop_front();
    q->dropped++;
  }
  q->queue.push_back(std::move(p));
}

void plat_video_frames_flush(plat_video_frames *q, int serial) {
  std::lock_guard<std::mutex> hold(q->lock);
  // Stops at the first picture that is not older, so serials must be queued in rising order.
  while (!q->queue.empty() && q->queue.front().serial < serial) {
    q->spare.push_back(std::move(q->queue.front()));
    q->queue.pop_front();
  }
  q->changed.notify_all();
}

void plat_video_frames_abort(plat_video_frames *q) {
  std::lock_guard<std::mutex> hold(q->lock);
  q->abort = true;
  q->changed.notify_all();
}

bool plat_video_frames_empty(plat_video_frames *q, int serial) {
  std::lock_guard<std::mutex> hold(q->lock);
  for (const plat_video_picture &p : q->queue)
    if (p.serial == serial) return false;
  return true;
}

static bool upload(plat_video_frames *q, const plat_video_picture &p, SDL_Renderer *r, SDL_Texture **tex) {
  int tw = 0, th = 0;
  Uint32 tf = 0;
  // A texture of another size or format cannot be reused, so it is destroyed and made anew.
  if (*tex && (SDL_QueryTexture(*tex, &tf, nullptr, &tw, &th) != 0 || tw != p.w || th != p.h || tf != q->sdl_format)) {
    SDL_DestroyTexture(*tex);
    *tex = nullptr;
  }
  if (!*tex) *tex = SDL_CreateTexture(r, q->sdl_format, SDL_TEXTUREACCESS_STREAMING, p.w, p.h);
  if (!*tex) return false;
  void *dst = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(*tex, nullptr, &dst, &pitch) != 0) return false;
  // Four bytes a pixel; rows are copied singly because the two pitches may differ.
  int row = p.w * 4;
  for (int y = 0; y < p.h; y++)
    memcpy((uint8_t *)dst + (size_t)y * pitch, p.pixels.data() + (size_t)y * p.pitch, (size_t)row);
  SDL_UnlockTexture(*tex);
  return true;
}

bool plat_video_frames_upload(plat_video_frames *q, int serial, double clock, SDL_Renderer *r, SDL_Texture **tex) {
  std::unique_lock<std::mutex> hold(q->lock);
  // Older generations are never shown.
  while (!q->queue.empty() && q->queue.front().serial != serial) {
    q->spare.push_back(std::move(q->queue.front()));
    q->queue.pop_front();
  }
  bool first = q->shown_serial != serial;
  int pick = -1;
  for (size_t i = 0; i < q->queue.size(); i++) {
    // With times 1.00, 1.04, 1.08 and clock 1.05, pick ends at 1; picture 0 is then recycled and
    // counted as dropped.
    if (clock >= 0 && !(first && i == 0) && q->queue[i].pts > clock) break;
    pick = (int)i;
  }
  if (pick < 0) return false;
  for (int i = 0; i < pick; i++) {
    q->spare.push_back(std::move(q->queue.front()));
    q->queue.pop_front();
    q->dropped++;
  }
  plat_video_picture p = std::move(q->queue.front());
  q->queue.pop_front();
  q->changed.notify_all();
  // The picture is already out of the queue, so the slow copy runs unlocked and producers can go
  // on.
  hold.unlock();
  bool ok = upload(q, p, r, tex);
  hold.lock();
  if (clock >= 0 && !first) {
    double off = std::fabs(clock - p.pts);
    q->worst_offset = std::max(q->worst_offset, off);
    q->offset_sum += off;
    q->offsets++;
  }
  q->shown_serial = serial;
  q->shown++;
  q->spare.push_back(std::move(p));
  return ok;
}
