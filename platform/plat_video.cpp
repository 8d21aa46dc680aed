// The one interface over the two players: each call goes to the half of the record that is filled.
#include "platform/plat_video.h"

#include <chrono>
#include <cstring>

#include "platform/plat_video_impl.h"

// Opening builds a record, hands it to one player's open function and keeps it only if that player
// returns non-null, so the later calls find their player by testing ff and vlc. A null record gets
// a neutral answer: false, 0, EMPTY or no action. The record also carries what the threads share:
// state, volume, error and last pull time are loaded and stored atomically, and the picture
// figures are read under the frames lock. Sound leaves through plat_video_mix on the audio
// callback, pictures through plat_video_update_texture on the UI thread.
int64_t plat_video_now_ns(void) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Cuts text to cap - 1 bytes so the terminator fits: with cap 8, "nothing to open" becomes
// "nothing". A null text gives an empty string, and a null buffer or zero cap is left alone.
void plat_video_copy_error(char *err, size_t cap, const char *text) {
  if (!err || cap == 0) return;
  size_t n = text ? strlen(text) : 0;
  if (n >= cap) n = cap - 1;
  if (n) memcpy(err, text, n);
  err[n] = 0;
}

// Opens through one of the players; the record goes again when that player refuses.
template <typename Open>
static plat_video *open_with(const char *path_or_url, const plat_video_options *o, char *err, size_t err_cap,
                             Open open) {
  plat_video_copy_error(err, err_cap, "");
  if (!path_or_url || !*path_or_url) {
    plat_video_copy_error(err, err_cap, "nothing to open");
    return nullptr;
  }
  plat_video *v = new plat_video;
  // Set before open runs, because the FFmpeg player resamples to this rate and counts its clock in
  // it. Zero or a negative rate keeps the record's default.
  if (o && o->mix_rate > 0) v->mix_rate = o->mix_rate;
  if (!open(v)) {
    delete v;
    return nullptr;
  }
  return v;
}

plat_video *plat_video_open(const char *path_or_url, const plat_video_options *o, char *err, size_t err_cap) {
  return open_with(path_or_url, o, err, err_cap, [&](plat_video *v) {
    return (v->ff = plat_video_ff_open(v, path_or_url, o, err, err_cap)) != nullptr;
  });
}

plat_video *plat_video_open_vlc(const char *path_or_url, const plat_video_options *o, char *err, size_t err_cap) {
  return open_with(path_or_url, o, err, err_cap, [&](plat_video *v) {
    return (v->vlc = plat_video_vlc_open(v, path_or_url, o, err, err_cap)) != nullptr;
  });
}

void plat_video_close(plat_video *v) {
  if (!v) return;
  v->state.store(PLAT_VIDEO_SHUTDOWN);
  plat_video_ff_close(v->ff);
  plat_video_vlc_close(v->vlc);
  delete v;
}

void plat_video_play(plat_video *v) {
  if (v && v->ff) plat_video_ff_play(v);
  if (v && v->vlc) plat_video_vlc_play(v);
}

void plat_video_pause(plat_video *v) {
  if (v && v->ff) plat_video_ff_pause(v);
  if (v && v->vlc) plat_video_vlc_pause(v);
}

void plat_video_stop(plat_video *v) {
  if (v && v->ff) plat_video_ff_stop(v);
  if (v && v->vlc) plat_video_vlc_stop(v);
}

bool plat_video_seek(plat_video *v, double seconds) {
  if (v && v->ff) return plat_video_ff_seek(v, seconds);
  if (v && v->vlc) return plat_video_vlc_seek(v, seconds);
  return false;
}

double plat_video_duration(const plat_video *v) {
  if (v && v->ff) return plat_video_ff_duration(v);
  if (v && v->vlc) return plat_video_vlc_duration(v);
  return 0;
}

// The getters are const for callers; noticing the end updates the record's own state.
double plat_video_position(const plat_video *v) {
  plat_video *m = const_cast<plat_video *>(v);
  if (m && m->ff) return plat_video_ff_position(m);
  if (m && m->vlc) return plat_video_vlc_position(m);
  return 0;
}

int plat_video_state(const plat_video *v) {
  plat_video *m = const_cast<plat_video *>(v);
  if (!m) return PLAT_VIDEO_EMPTY;
  if (m->ff) plat_video_ff_refresh(m);
  if (m->vlc) plat_video_vlc_refresh(m);
  return m->state.load();
}

int plat_video_error(const plat_video *v) {
  plat_video *m = const_cast<plat_video *>(v);
  if (!m) return 0;
  // Only the libvlc half needs asking here; the FFmpeg demuxing thread stores its error in the
  // record itself.
  if (m->vlc) plat_video_vlc_refresh(m);
  return m->error.load();
}

void plat_video_set_volume(plat_video *v, float volume) {
  if (!v) return;
  // The next plat_video_mix loads the new value, so a change needs no lock; 1.7 is stored as 1 and
  // -0.2 as 0.
  v->volume.store(volume < 0 ? 0 : volume > 1 ? 1 : volume);
}

bool plat_video_size(const plat_video *v, int *w, int *h) {
  if (v && v->ff) return plat_video_ff_size(v, w, h);
  if (v && v->vlc) return plat_video_vlc_size(v, w, h);
  return false;
}

bool plat_video_update_texture(plat_video *v, SDL_Renderer *r, SDL_Texture **tex) {
  if (!v || !tex) return false;
  if (v->ff) return plat_video_ff_update_texture(v, r, tex);
  plat_video_vlc_refresh(v);
  return plat_video_frames_upload(&v->frames, 0, -1, r, tex);  // libvlc shows each picture when due
}

void plat_video_mix(plat_video *v, float *out, int frames) {
  if (!v || !out || frames <= 0) return;
  // Stamped before the state test, so a device that keeps calling during a pause still counts as
  // pulling and the audio clock can take over at once on play.
  v->last_pull_ns.store(plat_video_now_ns());
  if (v->state.load() != PLAT_VIDEO_PLAYING) return;
  plat_video_ring_mix(&v->ring, out, (uint64_t)frames, v->volume.load());
}

plat_video_stats plat_video_get_stats(const plat_video *v) {
  plat_video_stats s = {0, 0, 0, 0};
  if (!v) return s;
  plat_video *m = const_cast<plat_video *>(v);
  std::lock_guard<std::mutex> hold(m->frames.lock);
  s.shown = m->frames.shown;
  s.dropped = m->frames.dropped;
  s.worst_offset = m->frames.worst_offset;
  // Before the first measured picture offsets is 0, and the mean stays 0 instead of dividing by
  // it.
  s.mean_offset = m->frames.offsets ? m->frames.offset_sum / m->frames.offsets : 0;
  return s;
}
