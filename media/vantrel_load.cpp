// Loading what was requested: close what is shown, classify the new path, set the title, start its
// player; the rules for whether new audio starts by itself; closing the media.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "kit/audio/wick_stream.h"
#include "kit/files/wick_takes.h"
#include "kit/ui/wick_doc.h"
#include "kit/ui/wick_image.h"
#include "media/vantrel_internal.h"

void vantrel_open_media(vantrel_window *v, const char *path) {
  if (!v || !path || !*path) return;
  // A file:// address (a local media document) opens as the file itself.
  char local[VANTREL_PATH_MAX + 1];
  if (vantrel_file_url_path(path, local, sizeof local)) path = local;
  if (std::strlen(path) > VANTREL_PATH_MAX) {
    // A cut address names another resource: refuse it rather than load the wrong thing.
    vantrel_say(v, "ADDRESS TOO LONG", vantrel_file_name(path));
    return;
  }
  if (v->current[0] && std::strcmp(path, v->current) == 0) {
    if (v->kind == VANTREL_VIDEO && v->video.load()) {
      vantrel_video_restart(v);
      return;
    }
    if (v->kind == VANTREL_AUDIO) {
      v->pause_on_load = false;
      wick_voice_play(&v->voice);
      return;
    }
    if (v->kind == VANTREL_STREAM && vantrel_stream(v)) {
      wick_stream *s = vantrel_stream(v);
      v->stream_end_seen = false;
      wick_stream_seek(s, 0);
      wick_stream_play(s);
      return;
    }
  }
  v->autoplay = true;
  std::snprintf(v->requested, sizeof v->requested, "%s", path);
}

void vantrel_close_media(vantrel_window *v, bool keep_image) {
  if (!v->library_shown) {
    wick_takes_destroy(v->player);
    v->player = nullptr;
    vantrel_release_clips(v);
  }
  vantrel_video_stop(v);
  vantrel_drop_stream(v);
  v->current[0] = 0;
  v->title[0] = 0;
  v->stream_end_seen = false;
  v->kind = VANTREL_NONE;
  v->file_size = 0;
  if (v->doc) wick_doc_clear(v->doc);
  if (v->image && !keep_image) wick_image_clear(v->image);
  wick_chain_free(&v->chain);
  wick_chain_timing_free(&v->chain_timing);
  v->chain_timing_loaded = false;
}

static int64_t file_size_of(const char *path) {
  struct stat st;
  if (vantrel_is_url(path) || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return (int64_t)st.st_size;
}

// The single-file player: a takes browser in player-only mode on the window's voice. A file it
// refuses shows as "other", with the player kept.
static bool start_local_audio(vantrel_window *v) {
  vantrel_open_audio(v);
  v->player = wick_takes_create();
  if (!v->player) return false;
  vantrel_fill_bar_menu_hooks(v, v->player);
  wick_takes_set_voice(v->player, &v->voice);
  wick_takes_set_gain(v->player, v->volume);
  wick_takes_set_player_only(v->player, true);
  wick_takes_show_bars(v->player, true);
  wick_takes_set_bar_group(v->player, v->bar_group > 0 ? v->bar_group : 4);
  return wick_takes_add_file(v->player, v->current, true);
}

static void start_stream(vantrel_window *v) {
  if (v->library_shown) return;
  vantrel_open_audio(v);
  if (v->scope) vantrel_scope_reset(v->scope);
  wick_stream *s = wick_stream_open(v->current);
  if (!s) return;
  wick_stream_set_volume(s, v->volume);
  wick_stream_play(s);
  wick_audio_out_set_stream(&v->audio, s);
  if (!v->audio.device) vantrel_say(v, "NO SOUND DEVICE", v->title);
}

void vantrel_load_media(vantrel_window *v) {
  bool keep_image = v->requested[0] && wick_image_is_supported(v->requested);
  vantrel_close_media(v, keep_image);
  if (!v->requested[0]) return;
  std::snprintf(v->current, sizeof v->current, "%s", v->requested);
  vantrel_make_title(v->current, v->title, sizeof v->title);
  v->file_size = file_size_of(v->current);
  int kind = vantrel_classify_name(v->current);
  if (kind == VANTREL_NONE) {
    if (v->image && wick_image_open(v->image, v->current)) kind = VANTREL_IMAGE;
    else if (v->doc && wick_doc_open(v->doc, v->current)) kind = VANTREL_TEXT;
    else kind = VANTREL_OTHER;
  }
  v->kind = kind;
  if (kind == VANTREL_IMAGE && std::strcmp(v->current, v->kept_view_path) == 0)
    wick_image_set_view(v->image, v->kept_zoom, v->kept_pan_x, v->kept_pan_y);
  if (kind == VANTREL_AUDIO && wick_chain_is_chain_file(v->current)) wick_chain_load(&v->chain, v->current);
  // Set afresh on every load, so a flag left by an earlier load cannot silence a requested one.
  v->pause_on_load = kind == VANTREL_AUDIO && !v->autoplay && !v->continue_play;
  switch (kind) {
    case VANTREL_AUDIO:
      if (v->library_shown) {
        vantrel_open_library(v);
        if (!vantrel_library_open_path(v, v->current)) v->kind = VANTREL_OTHER;
      } else if (!start_local_audio(v)) {
        v->kind = VANTREL_OTHER;
      }
      if (v->kind != VANTREL_AUDIO) v->pause_on_load = false;
      break;
    case VANTREL_STREAM: start_stream(v); break;
    case VANTREL_VIDEO:
      if (!v->library_shown) vantrel_video_open(v);
      break;
    default: break;
  }
}

// Pauses and rewinds audio that started by itself when it must not play on.
static void hold_paused_audio(vantrel_window *v) {
  if (v->pause_on_load && wick_voice_is_playing(&v->voice)) {
    wick_voice_pause(&v->voice);
    wick_voice_seek(&v->voice, 0);
    v->pause_on_load = false;
    v->just_loaded = false;
    v->was_playing = false;
  }
  v->loop = v->voice.repeat.load() != 0;
}

void vantrel_sync_player(vantrel_window *v, wick_takes *t) {
  if (!t) return;
  hold_paused_audio(v);
  int group = v->bar_group > 0 ? v->bar_group : 4;
  if (wick_takes_bar_group(t) != group) v->bar_group = wick_takes_bar_group(t);
  v->volume = wick_takes_gain(t);
  wick_takes_set_no_animation(t, v->reduce_motion);
  wick_takes_tick(t, v->now, v->dt);
}

void vantrel_track_autoplay(vantrel_window *v) {
  bool playing = wick_voice_is_playing(&v->voice);
  if (playing && !v->was_playing) {
    if (v->just_loaded) v->just_loaded = false;
    else v->user_played = true;
  }
  if (v->user_played && v->voice.ended.load() && !v->voice.repeat.load() && !v->continue_play)
    v->continue_play = true;
  v->was_playing = playing;
}
