// Video in the media window: the primary player, else the fallback one, both drawing into one
// streaming texture that the frame puts into the media area, their sound mixed by the window's audio
// callback. The end and LOOP rule, and a failed playback shown as CAN'T PLAY.
#include <SDL.h>

#include <cstdio>

#include "kit/draw/wick_draw.h"
#include "media/vantrel_internal.h"
#include "media/vantrel_video.h"
#include "platform/plat_video.h"

static plat_video *player(const vantrel_window *v) { return v->video.load(); }

static void video_options(vantrel_window *v, plat_video_options *o, unsigned char *tracks, int cap) {
  *o = plat_video_options{};
  o->remote = vantrel_is_url(v->current);
  o->mix_rate = v->audio.rate > 0 ? v->audio.rate : WICK_AUDIO_OUT_RATE;
  int n = o->remote ? 0 : vantrel_video_tracks(v->current, tracks, cap);
  if (n > 0) {
    o->track_on = tracks;
    o->track_count = n;
  }
}

static void adopt(vantrel_window *v, plat_video *pv, bool fallback) {
  plat_video_set_volume(pv, v->volume);
  v->video_vlc = fallback;
  v->video.store(pv);
  plat_video_play(pv);
  v->video_playing = true;
  v->video_started = false;
  v->video_error[0] = 0;
}

typedef plat_video *(*video_opener)(const char *, const plat_video_options *, char *, size_t);

static bool open_with(vantrel_window *v, video_opener open, bool fallback) {
  unsigned char tracks[32];
  plat_video_options o;
  video_options(v, &o, tracks, 32);
  plat_video *pv = open(v->current, &o, v->video_error, sizeof v->video_error);
  if (!pv) return false;
  adopt(v, pv, fallback);
  return true;
}

bool vantrel_mfplay_open(vantrel_window *v) { return open_with(v, plat_video_open, false); }

bool vantrel_vlc_load(void) { return plat_video_vlc_available(); }

bool vantrel_video_open(vantrel_window *v) {
  vantrel_open_audio(v);  // the video's sound is mixed by the window's one device
  if (vantrel_mfplay_open(v)) return true;
  return vantrel_vlc_load() && open_with(v, plat_video_open_vlc, true);
}

bool vantrel_video_restart(vantrel_window *v) {
  plat_video *pv = player(v);
  if (!pv) return false;
  if (plat_video_state(pv) == PLAT_VIDEO_STOPPED && vantrel_is_url(v->current)) {
    // A link played to its end starts over by opening it again: many servers cannot seek back.
    bool fallback = v->video_vlc;
    vantrel_video_stop(v);
    return fallback ? open_with(v, plat_video_open_vlc, true) : vantrel_video_open(v);
  }
  plat_video_seek(pv, 0);
  v->video_playing = true;
  v->video_started = false;
  plat_video_play(pv);
  return true;
}

double vantrel_mfplay_time(const vantrel_window *v, bool duration) {
  plat_video *pv = player(v);
  if (!pv) return 0;
  double t = duration ? plat_video_duration(pv) : plat_video_position(pv);
  return t > 0 ? t : 0;
}

int vantrel_mfplay_state(const vantrel_window *v) {
  plat_video *pv = player(v);
  return pv ? plat_video_state(pv) : PLAT_VIDEO_EMPTY;
}

void vantrel_video_stop(vantrel_window *v) {
  plat_video *pv = v->video.exchange(nullptr);
  v->video_playing = false;
  v->video_started = false;
  vantrel_video_release_texture(v);  // the next video never opens on this one's last picture
  if (!pv) return;
  // A callback that loaded the pointer before the exchange may still be mixing it.
  while (v->audio.in_callback.load() != 0) SDL_Delay(0);
  plat_video_close(pv);
}

void vantrel_video_release_texture(vantrel_window *v) {
  if (v->video_tex) SDL_DestroyTexture(v->video_tex);
  v->video_tex = nullptr;
}

bool vantrel_video_failed(const vantrel_window *v) { return v->kind == VANTREL_VIDEO && !player(v); }

void vantrel_video_tick(vantrel_window *v) {
  plat_video *pv = player(v);
  if (!pv) return;
  if (plat_video_error(pv)) {
    vantrel_video_stop(v);
    std::snprintf(v->video_error, sizeof v->video_error, "%s", "PLAYBACK FAILED");
    wick_win_invalidate(&v->win);
    return;
  }
  int state = plat_video_state(pv);
  if (state == PLAT_VIDEO_PLAYING) v->video_started = true;
  if (v->video_playing && v->video_started && state == PLAT_VIDEO_STOPPED) {
    if (!v->video_tex && vantrel_mfplay_time(v, true) <= 0) {
      // Ended without a picture or a length: a file the fallback player took but could not play.
      vantrel_video_stop(v);
      std::snprintf(v->video_error, sizeof v->video_error, "%s", "NOTHING IN IT PLAYS");
      wick_win_invalidate(&v->win);
      return;
    }
    if (v->loop) {
      vantrel_video_restart(v);
    } else {
      v->video_playing = false;
    }
    wick_win_invalidate(&v->win);
    pv = player(v);  // a restarted link has a new player
    if (!pv) return;
  }
  // Every new picture is a changed frame, so still-frame detection never freezes the video.
  if (plat_video_update_texture(pv, v->win.renderer, &v->video_tex)) {
    SDL_SetTextureScaleMode(v->video_tex, SDL_ScaleModeLinear);  // fitted to the area, smoothly
    wick_win_invalidate(&v->win);
  }
}

void vantrel_video_draw(vantrel_window *v, const wick_rect *area) {
  static const wick_color black = {0, 0, 0, 1}, white = {1, 1, 1, 1};
  wick_draw_rect(v->painter, area->x, area->y, area->w, area->h, &black);
  int tw = 0, th = 0;
  if (!v->video_tex || SDL_QueryTexture(v->video_tex, nullptr, nullptr, &tw, &th) != 0 || tw <= 0 || th <= 0) return;
  // Fitted inside the area, centred, with black borders.
  float k = area->w / (float)tw < area->h / (float)th ? area->w / (float)tw : area->h / (float)th;
  float w = tw * k, h = th * k;
  float s = wick_draw_scale(v->painter);
  wick_draw_texture_quad(v->painter, v->video_tex, area->x + (area->w - w) / 2, area->y + (area->h - h) / 2, 0, 0,
                         (int)(w * s), (int)(h * s), &white);
}
