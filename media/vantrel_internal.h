// The media window's record and the functions its files share. UI thread only, except the audio
// device's callback (vantrel_audio.cpp), which touches the voice, the stream, the video's mix and
// the scope through atomics.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/audio/wick_audio_out.h"
#include "kit/audio/wick_chain.h"
#include "kit/audio/wick_voice.h"
#include "kit/draw/wick_cursor.h"
#include "kit/draw/wick_window.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_notice.h"
#include "kit/ui/wick_scrollbar.h"
#include "kit/ui/wick_tooltip.h"
#include "media/vantrel.h"

struct SDL_Texture;
struct wick_text;
struct wick_takes;
struct wick_takes_bar_info;
struct wick_menu_item;
struct wick_stream;
struct wick_doc_viewer;
struct wick_image_viewer;
struct plat_video;
struct vantrel_scope;          // the output scope's block (its own files)

enum {
  VANTREL_NONE = 0, VANTREL_AUDIO = 1, VANTREL_VIDEO = 2, VANTREL_IMAGE = 3, VANTREL_TEXT = 4,
  VANTREL_OTHER = 5, VANTREL_STREAM = 6,
};
// Paths and URLs are kept whole up to the stream player's limit; longer ones are refused visibly.
enum { VANTREL_PATH_MAX = 2048, VANTREL_TITLE_MAX = 256 };

constexpr float VANTREL_BAR_H = 40;
constexpr float VANTREL_TRANSPORT_H = 56;

struct vantrel_window {
  SDL_Window *main_window;
  wick_window win;
  wick_painter *painter;
  wick_text *text;
  wick_cursor_fx cursor;
  wick_placement saved_rect;
  bool saved_rect_set;
  bool open;
  bool created;
  bool pointer_inside;
  bool seeking;
  bool in_frame;  // a redraw callback inside the browser's event pump must not nest a frame
  float pointer_x, pointer_y;
  float width, height;
  double now;
  double frame_wall;  // wick_seconds() when `now` was stored: the redraw callback's clock
  float dt;
  bool reduce_motion;
  char requested[VANTREL_PATH_MAX + 1];
  char current[VANTREL_PATH_MAX + 1];
  int kind;
  int64_t file_size;
  char title[VANTREL_TITLE_MAX];
  wick_chain chain;
  wick_chain_timing chain_timing;
  bool chain_timing_loaded;
  wick_voice voice;
  wick_audio_out audio;  // the program's only output device; audio.device 0 when closed
  wick_takes *player;
  float volume;
  std::atomic<wick_stream *> stream;  // the audio callback loads it once per block
  vantrel_scope *scope;               // null until the scope is built; scope_mode stands in
  int scope_mode;
  bool stream_end_seen;
  // Video: the player draws into `video_tex`, which the frame puts into the media area.
  std::atomic<plat_video *> video;  // the audio callback mixes its sound
  bool video_vlc;                   // the player is the fallback one
  bool video_playing;               // told to play (MFPlay's mfp_playing)
  bool video_started;               // has reported PLAYING since (mfp_started)
  SDL_Texture *video_tex;
  char video_error[96];  // why no player took the video, or why playback failed
  wick_rect video_rect;
  wick_rect play_rect, progress_rect, loop_rect;
  wick_anim_table anim;
  bool loop;
  bool mouse_down;
  bool continue_play;
  bool pause_on_load;
  bool autoplay;
  int bar_group;
  // The library pane and its saved state (filled by the library's own files).
  wick_takes *library;
  bool library_shown;
  std::string library_state;  // the folder list's saved state, kept whole
  char library_favorite[520];
  bool library_favorites_shown;
  wick_rect library_rect;
  wick_tooltip tooltip;
  // The details pane (drawn by its own files; the frame keeps its slide).
  bool details_open;
  float details_slide;
  float details_scroll;
  float details_height;
  wick_scrollbar details_scrollbar;
  wick_rect details_rect;
  wick_rect details_pane;
  char details_picked[VANTREL_PATH_MAX + 1];
  wick_doc_viewer *doc;
  wick_image_viewer *image;
  wick_notice notice;
  bool just_loaded;
  bool user_played;
  bool was_playing;
  char kept_view_path[VANTREL_PATH_MAX + 1];
  float kept_zoom, kept_pan_x, kept_pan_y;
};

inline bool vantrel_inside(const wick_rect &r, float x, float y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// ---- window and device (vantrel_window.cpp, vantrel_audio.cpp) ----
bool vantrel_open_audio(vantrel_window *v);
void vantrel_close_audio(vantrel_window *v);
void vantrel_release_clips(vantrel_window *v);
// Takes the stream out of the record (the callback can no longer reach it) and stops it.
void vantrel_drop_stream(vantrel_window *v);
wick_stream *vantrel_stream(const vantrel_window *v);
// The audio thread's work on one interleaved stereo block, after the voice and the stream.
void vantrel_mix_block(void *user, float *interleaved, const float *left, const float *right, int32_t frames,
                       bool stream_attached);

// ---- loading (vantrel_load.cpp) ----
void vantrel_load_media(vantrel_window *v);
void vantrel_close_media(vantrel_window *v, bool keep_image);
void vantrel_sync_player(vantrel_window *v, wick_takes *t);
void vantrel_track_autoplay(vantrel_window *v);  // the continue_play bookkeeping of a frame

// ---- classification (vantrel_classify.cpp): pure text rules ----
extern const char *const VANTREL_VIDEO_EXTS;
extern const char *const VANTREL_AUDIO_AS_VIDEO_EXTS;
bool vantrel_ext_in_list(const char *path, const char *list);
bool vantrel_is_url(const char *path);
void vantrel_make_title(const char *path, char *out, size_t cap);
// The kind by name alone: 2 video, 6 stream, 1 audio; 0 when the viewers must decide (local files).
int vantrel_classify_name(const char *path);
const char *vantrel_file_name(const char *path);
// The local path of a file:// URL on this machine, percent-decoded; false for anything else.
bool vantrel_file_url_path(const char *url, char *out, size_t cap);  // after the last '/' (or '\'), or all of it

// ---- frame and input (vantrel_frame.cpp, vantrel_input.cpp, vantrel_transport.cpp) ----
void vantrel_fill_bar_menu_hooks(vantrel_window *v, wick_takes *t);  // the editor hand-off's menu item
bool vantrel_has_transport(const vantrel_window *v);
void vantrel_rewind(vantrel_window *v);
void vantrel_seek(vantrel_window *v, float fraction);
void vantrel_toggle_play(vantrel_window *v);
void vantrel_flip_loop(vantrel_window *v);
void vantrel_fmt_time(double seconds, char *out, size_t cap);
float vantrel_draw_centered_text(vantrel_window *v, const char *text, float cx, float cy, float max_w, float size,
                                 int weight, const wick_color *c, bool centred);
void vantrel_draw_transport(vantrel_window *v, float x);
void vantrel_icon_library(wick_painter *p, const wick_rect *face, const wick_color *label, void *user);
void vantrel_icon_details(wick_painter *p, const wick_rect *face, const wick_color *label, void *user);
void vantrel_icon_loop(wick_painter *p, const wick_rect *face, const wick_color *label, void *user);
// The layout of the last frame's size and slide.
wick_rect vantrel_media_area(const vantrel_window *v);
wick_rect vantrel_loop_button(const vantrel_window *v);
// Transport readings of whatever plays: progress 0..1, seconds.
void vantrel_transport_values(const vantrel_window *v, float *progress, double *duration, double *position);
bool vantrel_transport_playing(const vantrel_window *v);
// Shows a short message in the window's banner.
void vantrel_say(vantrel_window *v, const char *title, const char *subtitle);

// ---- video (vantrel_video.cpp) ----
bool vantrel_video_open(vantrel_window *v);  // the primary player, then the fallback
void vantrel_video_stop(vantrel_window *v);
// From the start: a seek to 0 and play, or for a link that ended, opening it again.
bool vantrel_video_restart(vantrel_window *v);
void vantrel_video_release_texture(vantrel_window *v);
void vantrel_video_tick(vantrel_window *v);  // end and LOOP rule, the new picture
void vantrel_video_draw(vantrel_window *v, const wick_rect *area);
bool vantrel_video_failed(const vantrel_window *v);

// ---- hooks filled by the library, scope and details files ----
void vantrel_open_library(vantrel_window *v);
void vantrel_close_library(vantrel_window *v);
void vantrel_set_library(vantrel_window *v, bool show);
bool vantrel_library_open_path(vantrel_window *v, const char *path);  // hands a file to the shown library
void vantrel_save_library_state(vantrel_window *v);
// The family's editor: "strativo" beside this program, else the first strativo= line of apps.ini;
// "" when neither names an executable file.
std::string vantrel_find_strativo(void);
// The bar menu's item that hands the bar's span to the editor, and its action.
int vantrel_bar_menu_fill(const wick_takes_bar_info *bar, wick_menu_item *items, int cap, void *user);
void vantrel_bar_menu_act(int id, const wick_takes_bar_info *bar, void *user);
vantrel_scope *vantrel_scope_new(void);
void vantrel_scope_delete(vantrel_scope *s);
void vantrel_scope_reset(vantrel_scope *s);
void vantrel_scope_push(vantrel_scope *s, const float *left, const float *right, int32_t frames, double rate);
void vantrel_scope_draw(vantrel_window *v, const wick_rect *area);
int vantrel_scope_get_mode(const vantrel_scope *s);
void vantrel_scope_put_mode(vantrel_scope *s, int mode);
void vantrel_scope_toggle(vantrel_scope *s);
void vantrel_details_tick(vantrel_window *v);  // the analysis runner, also while closed
void vantrel_details_reload(vantrel_window *v);
float vantrel_details_draw(vantrel_window *v, const wick_rect *pane, const char *path);  // content height
bool vantrel_details_press(vantrel_window *v, float x, float y);  // a press inside the pane
