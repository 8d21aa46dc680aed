// The media window (plays a link, a file or a page's media) and the page-media download,
// as the browser drives them.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Window;
union SDL_Event;
struct wick_placement;
struct vantrel_window;

vantrel_window *vantrel_create(SDL_Window *main_window);  // none when the media window is not available
void vantrel_destroy(vantrel_window *v);
void vantrel_render_reset(vantrel_window *v);
bool vantrel_handle_event(vantrel_window *v, const SDL_Event *e);
void vantrel_frame(vantrel_window *v, double now, float dt, bool instant);
void vantrel_hide_window(vantrel_window *v);
bool vantrel_is_open(const vantrel_window *v);
void vantrel_set_open(vantrel_window *v, bool open);
wick_placement *vantrel_get_rect(wick_placement *out, const vantrel_window *v);
void vantrel_set_rect(vantrel_window *v, const wick_placement *p);
void vantrel_open_media(vantrel_window *v, const char *path_or_url);
void vantrel_stop(vantrel_window *v);
int vantrel_scope_mode(const vantrel_window *v);  // 0 WAVE, 1 FFT
void vantrel_set_scope_mode(vantrel_window *v, int mode);
float vantrel_volume(const vantrel_window *v);
void vantrel_set_volume(vantrel_window *v, float volume);

// Page-media download: 0 idle, 1 running, 2 done (path filled), 3 failed; 2 and 3 are reported once.
enum { MEDIA_DL_IDLE = 0, MEDIA_DL_RUNNING = 1, MEDIA_DL_DONE = 2, MEDIA_DL_FAILED = 3 };
bool media_dl_start(const char *media_url, const char *referrer);
int media_dl_poll(int64_t *received, int64_t *total, char *path, size_t path_cap);
