// The program's only audio output device and what its callback mixes: the clip voice and the link
// stream (wick_audio_out), then the video's sound and, while a stream plays, the scope's feed.
#include <SDL.h>

#include "kit/audio/wick_stream.h"
#include "media/vantrel_internal.h"
#include "platform/plat_video.h"

void vantrel_mix_block(void *user, float *interleaved, const float *left, const float *right, int32_t frames,
                       bool stream_attached) {
  vantrel_window *v = (vantrel_window *)user;
  if (plat_video *video = v->video.load()) plat_video_mix(video, interleaved, frames);
  if (stream_attached && v->scope) vantrel_scope_push(v->scope, left, right, frames, v->audio.rate);
}

bool vantrel_open_audio(vantrel_window *v) {
  if (v->audio.device) return true;
  if (!wick_audio_out_open(&v->audio, &v->voice)) {
    v->audio.device = 0;
    return false;
  }
  wick_audio_out_start(&v->audio);
  return true;
}

void vantrel_close_audio(vantrel_window *v) { wick_audio_out_close(&v->audio); }

wick_stream *vantrel_stream(const vantrel_window *v) { return v->audio.stream.load(); }

void vantrel_drop_stream(vantrel_window *v) {
  wick_stream *s = vantrel_stream(v);
  if (!s) return;
  wick_audio_out_set_stream(&v->audio, nullptr);  // returns once no callback can reach it
  wick_stream_stop(s);
}

void vantrel_release_clips(vantrel_window *v) {
  wick_voice_stop(&v->voice);
  wick_clip *current = nullptr, *retired = nullptr;
  wick_voice_detach(&v->voice, &current, &retired);
  wick_voice_clip_destroy(current);
  wick_voice_clip_destroy(retired);
}
