// The page's questions: one panel for every kind, its fields and buttons from the kind.
#include "app/page_prompt.h"

#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/bar.h"
#include "app/host/webview.h"
#include "app/host/webview_dialogs.h"
#include "app/overlay.h"
#include "kit/draw/wick_text.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_window.h"
#include "kit/ui/wick_button.h"
#include "kit/ui/wick_field.h"
#include "platform/plat_surface.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Logical units shared by layout and draw, which have to agree on them or the text and the
// rectangles drift apart.
constexpr float kPad = 18, kMsgSize = 14, kMsgLine = 20, kFieldH = 28, kLabelH = 14, kButtonH = 26;
constexpr int kMaxLines = 12;

// The first two values double as indexes into fields, so an item below field_count is a field and
// the rest are buttons.
enum item { ITEM_FIELD0, ITEM_FIELD1, ITEM_CANCEL, ITEM_OK };

// The state of the one panel. A serial other than 0 means a question is on show, and the other
// members describe that question.
struct prompt_ui {
  overlay ov;
  uint32_t serial = 0;  // of the question on show, 0 none
  int kind = 0;
  std::string header, note;
  // Holds the unbroken message as a single entry after take_question, and the finished lines after
  // wrap.
  std::vector<std::string> lines;
  float wrapped_for = -1;
  wick_field fields[2];
  int field_count = 0;
  int focus = ITEM_OK;
  // The field and button rectangles are relative to the panel, while box is in the window's
  // logical units.
  wick_rect field_rect[2], cancel_rect, ok_rect, box;
  bool pressed_cancel = false, pressed_ok = false;
};

prompt_ui g;

const wick_color &theme(int i) { return wick_theme_palette()[i]; }
float scale() { return g_app.window && g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1; }
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

std::string upper(std::string s) {
  // The cast matters: toupper is undefined for the negative values a plain char can hold.
  for (char &c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

// "http://host:port/path" -> "host:port"; "" for addresses without a host (data:, about:).
std::string host_of(const char *url) {
  std::string u = url ? url : "";
  size_t p = u.find("://");
  if (p == std::string::npos) return "";
  u = u.substr(p + 3);
  // Without a path, query or fragment the search gives npos, and substr then keeps the whole rest.
  return u.substr(0, u.find_first_of("/?#"));
}

bool has_cancel() { return g.kind != WEBVIEW_PROMPT_ALERT; }
const char *ok_label() {
  return g.kind == WEBVIEW_PROMPT_LEAVE ? "LEAVE" : g.kind == WEBVIEW_PROMPT_SIGN_IN ? "SIGN IN" : "OK";
}
const char *cancel_label() { return g.kind == WEBVIEW_PROMPT_LEAVE ? "STAY" : "CANCEL"; }

// Clears what was typed, passwords included, both before a new question and after the last.
// explicit_bzero is used because a compiler may drop a plain memset whose result is not read.
void wipe_fields() {
  for (wick_field &f : g.fields) {
    wick_field_forget(&f);
    explicit_bzero(f.buf, sizeof f.buf);
    wick_field_init(&f, 0);
  }
}

// The new field takes the keys before the old one lets go: letting go first stops text input,
// which drops the text already queued behind the Tab.
void focus_item(int item) {
  g.focus = item;
  if (item < g.field_count) wick_field_focus(&g.fields[item], true, g_loop.now);
  for (int i = 0; i < g.field_count; ++i)
    if (i != item) wick_field_blur(&g.fields[i]);
}

// Fills the panel from the host's question and moves the keyboard to it. The fields are wiped
// first, so nothing typed for an earlier question carries over.
void take_question(const webview_prompt *q) {
  wipe_fields();
  g.serial = q->serial;
  g.kind = q->kind;
  // Forces wrap to run for the new message even when the panel's width is unchanged.
  g.wrapped_for = -1;
  g.note.clear();
  std::string host = upper(host_of(q->origin));
  g.field_count = 0;
  switch (q->kind) {
    case WEBVIEW_PROMPT_SIGN_IN:
      g.header = q->proxy ? "PROXY SIGN-IN" : "SIGN IN";
      g.field_count = 2;
      g.fields[1].masked = true;
      break;
    case WEBVIEW_PROMPT_LEAVE: g.header = "LEAVE THIS PAGE?"; break;
    case WEBVIEW_PROMPT_PROMPT:
      g.field_count = 1;
      wick_field_set_text(&g.fields[0], q->default_text);
      // A prompt differs from an alert only by its field and shares the header below.
      [[fallthrough]];
    default:
      // A frame of another site speaks for itself, not for the page around it.
      if (host.empty()) g.header = "THIS PAGE SAYS";
      else if (host != upper(host_of(webview_get_state()->url))) g.header = "AN EMBEDDED PAGE AT " + host + " SAYS";
      else g.header = host + " SAYS";
      break;
  }
  std::string message;
  if (q->kind == WEBVIEW_PROMPT_SIGN_IN) {
    message = std::string(q->origin) + " asks for a user name and password.";
    if (q->realm[0]) message += std::string(" Realm: \xe2\x80\x9c") + q->realm + "\xe2\x80\x9d";
    // An origin that does not start with "https:" gets the note, which also makes the panel 16
    // units taller.
    if (std::strncmp(q->origin, "https:", 6) != 0) g.note = "NOT PRIVATE: SENT WITHOUT ENCRYPTION";
  } else if (q->kind == WEBVIEW_PROMPT_LEAVE) {
    message = "Changes you made may not be saved.";
  } else {
    message = q->message;
  }
  g.lines.assign(1, message);
  // The keyboard is taken from the bar, then from the page, and only then given to the panel's
  // surface and its first item.
  if (g_bar.field.focused) bar_unfocus_to_page(false);
  webview_blur();
  SDL_Renderer *r = g_app.window ? g_app.window->renderer : nullptr;
  if (r) plat_surface_focus(r, g.ov.surface);
  focus_item(g.field_count ? ITEM_FIELD0 : ITEM_OK);
}

// Surface focus is dropped only if the panel still has it, and the page gets the keyboard back
// unless the person has moved to the bar in the meantime.
void close_question() {
  wipe_fields();
  g.serial = 0;
  g.kind = 0;
  g.lines.clear();
  SDL_Renderer *r = g_app.window ? g_app.window->renderer : nullptr;
  if (r && plat_surface_focused(r) == g.ov.surface) plat_surface_focus(r, nullptr);
  if (!g_bar.field.focused) webview_focus();
}

// Hands the field texts to the host before close_question wipes them; the other order would send
// empty answers.
void answer(bool yes) {
  int kind = g.kind;
  if (kind == WEBVIEW_PROMPT_SIGN_IN) {
    // Declining passes null for both, which stays distinct from a person confirming with empty
    // fields.
    if (yes) webview_prompt_sign_in(wick_field_text(&g.fields[0]), wick_field_text(&g.fields[1]));
    else webview_prompt_sign_in(nullptr, nullptr);
  } else {
    // An alert has only OK: any way of closing it is that.
    webview_prompt_answer(yes || kind == WEBVIEW_PROMPT_ALERT, g.field_count ? wick_field_text(&g.fields[0]) : "");
  }
  close_question();
}

// Greedy wrapping by characters and spaces at the message width; at most kMaxLines lines.
void wrap(float width) {
  if (g.wrapped_for == width || !g.ov.text) return;
  std::string all;
  for (size_t i = 0; i < g.lines.size(); ++i) all += (i ? "\n" : "") + g.lines[i];
  g.lines.clear();
  // Measures with the same font and size that draw uses, so a line that fits here fits on the
  // panel.
  auto fits = [&](const std::string &s) {
    float w = 0, h = 0;
    wick_text_measure(g.ov.text, nullptr, WICK_TEXT_UI, s.c_str(), kMsgSize, 400, &w, &h);
    return w <= width;
  };
  size_t start = 0;
  // Goes on while 12 lines are present, so that a 13th shows the text was too long. An empty
  // message still gives one blank line.
  while (start <= all.size() && (int)g.lines.size() <= kMaxLines) {
    size_t nl = all.find('\n', start);
    std::string para = all.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // The body runs at least once, which turns an empty paragraph into a blank line.
    do {
      size_t cut = para.size();
      if (!fits(para)) {
        // The longest head that fits, ended at a space when there is one.
        size_t lo = 0, hi = para.size();
        // A binary search over byte counts: lo is a length known to fit, or 0, and hi the longest
        // still possible.
        while (lo < hi) {
          size_t mid = (lo + hi + 1) / 2;
          while (mid > 0 && ((unsigned char)para[mid] & 0xC0) == 0x80) --mid;
          // Stepping back to the start of a character can land on lo again; without this exit the
          // loop would repeat the same step forever.
          if (mid <= lo) break;
          if (fits(para.substr(0, mid))) lo = mid;
          else hi = mid - 1;
        }
        cut = lo;
        // The search includes the byte at cut, so a word that ends exactly there stays whole. In
        // "the quick fox" a cut of 9 gives "the quick", while a cut of 7 falls back to "the".
        size_t sp = para.rfind(' ', cut);
        // A space at position 0 is not used, as it would give an empty line.
        if (sp != std::string::npos && sp > 0) cut = sp;
        // Takes at least one byte even when no character fits, so that the remaining text keeps
        // shrinking and the loop ends.
        if (cut == 0) cut = std::min<size_t>(para.size(), 1);
      }
      g.lines.push_back(para.substr(0, cut));
      para = para.substr(cut);
      // Drops just the one space at the break; further spaces stay at the start of the next line.
      if (!para.empty() && para[0] == ' ') para.erase(0, 1);
    } while (!para.empty());
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // A single long paragraph can add many lines beyond the limit; the extra ones go and the 12th
  // gets an ellipsis.
  if ((int)g.lines.size() > kMaxLines) {
    g.lines.resize(kMaxLines);
    g.lines.back() += "\xe2\x80\xa6";
  }
  g.wrapped_for = width;
}

// Sets the rectangles that placing, drawing and mouse handling use. The panel is 460 wide where it
// can be: a window of 800 gives 460 and one of 400 gives 376. Wrapping comes first because the
// height depends on the number of lines.
void layout(float window_w) {
  float w = std::min(460.0f, window_w - 24);
  if (w < 200) w = std::min(200.0f, window_w);
  wrap(w - 2 * kPad);
  float y = kPad + 10;  // the header line
  y += 8 + (float)g.lines.size() * kMsgLine;
  if (!g.note.empty()) y += 16;
  // For a one-line prompt without a note y is 56 here, so the field spans 66 to 94, the buttons
  // start at 110 and the panel is 154 high.
  for (int i = 0; i < g.field_count; ++i) {
    y += 10;
    if (g.kind == WEBVIEW_PROMPT_SIGN_IN) y += kLabelH;
    g.field_rect[i] = wick_rect{kPad, y, w - 2 * kPad, kFieldH};
    y += kFieldH;
  }
  y += 16;
  float ok_w = wick_draw_pixel_text_width(g.ov.painter, ok_label(), 1) + 28;
  float cancel_w = wick_draw_pixel_text_width(g.ov.painter, cancel_label(), 1) + 28;
  g.ok_rect = wick_rect{w - kPad - ok_w, y, ok_w, kButtonH};
  // An alert gets an empty rectangle, which contains no point and which page_prompt_button_point
  // refuses.
  g.cancel_rect = has_cancel() ? wick_rect{g.ok_rect.x - 8 - cancel_w, y, cancel_w, kButtonH} : wick_rect{0, 0, 0, 0};
  y += kButtonH + kPad;
  g.box = wick_rect{(window_w - w) / 2, 52, w, y};
}

void draw() {
  overlay &o = g.ov;
  if (!overlay_begin(&o, scale())) return;
  wick_painter *p = o.painter;
  float w = g.box.w, h = g.box.h;
  wick_draw_rect_outline(p, 0, 0, w, h, 1, &theme(5));
  wick_draw_rect(p, 0, 0, w, 2, &theme(g.kind == WEBVIEW_PROMPT_SIGN_IN ? 11 : 2));
  wick_draw_pixel_text(p, g.header.c_str(), kPad, kPad, 1, &theme(6), 0);
  // Must match layout, which counts 10 for the header and 8 below it before the first line.
  float y = kPad + 18;
  for (const std::string &line : g.lines) {
    wick_text_draw(o.text, p, WICK_TEXT_UI, line.c_str(), kPad, y, kMsgSize, 400, &theme(7), 0);
    y += kMsgLine;
  }
  if (!g.note.empty()) wick_draw_pixel_text(p, g.note.c_str(), kPad, y + 4, 1, &theme(10), 0);

  float px = 0, py = 0;
  // The loop keeps the pointer in logical units, but overlay_point takes window pixels, hence the
  // scaling on the way in.
  bool over = g_loop.pointer_in_window &&
              overlay_point(&o, (int)(g_loop.pointer_x * scale()), (int)(g_loop.pointer_y * scale()), scale(), &px, &py);
  for (int i = 0; i < g.field_count; ++i) {
    const wick_rect &r = g.field_rect[i];
    if (g.kind == WEBVIEW_PROMPT_SIGN_IN)
      wick_draw_pixel_text(p, i == 0 ? "USER NAME" : "PASSWORD", r.x, r.y - kLabelH + 2, 1, &theme(6), 0);
    wick_field_draw(p, o.text, &g.fields[i], &r, nullptr, over && inside(r, px, py), g_loop.now, g_loop.reduce_motion);
  }
  auto button = [&](const wick_rect &r, const char *label, uint32_t id, int item, bool pressed) {
    bool hover = over && inside(r, px, py);
    wick_ui_button(p, &o.anim, id, &r, label, g.focus == item, nullptr, hover, hover && (pressed || g_loop.left_held),
                   false, g_loop.dt, g_loop.reduce_motion);
    if (g.focus == item) wick_draw_rect_outline(p, r.x - 2, r.y - 2, r.w + 4, r.h + 4, 1, &theme(11));
    wick_hit_add(&r, WICK_HIT_CLICK);
  };
  if (has_cancel()) button(g.cancel_rect, cancel_label(), wick_ui_id("page_prompt cancel", 7), ITEM_CANCEL, g.pressed_cancel);
  button(g.ok_rect, ok_label(), wick_ui_id("page_prompt ok", 7), ITEM_OK, g.pressed_ok);
  overlay_end(&o);
}

int items_count() { return g.field_count + (has_cancel() ? 2 : 1); }

// The focus order: the fields, then CANCEL (when there is one), then OK.
int item_at(int index) {
  // For a sign-in, indexes 0 and 1 are the fields, 2 is CANCEL and 3 is OK; for an alert, 0 is
  // already OK.
  if (index < g.field_count) return index;
  index -= g.field_count;
  return has_cancel() && index == 0 ? ITEM_CANCEL : ITEM_OK;
}

int index_of(int item) {
  for (int i = 0; i < items_count(); ++i)
    if (item_at(i) == item) return i;
  // An item outside the present order counts as the first, so Tab still has a place to move from.
  return 0;
}

// Takes each key event except the window's own shortcuts, which are tested first so that they work
// while a question is up.
bool on_key(const SDL_Event *e) {
  if (e->type == SDL_KEYDOWN) {
    const SDL_KeyboardEvent &k = e->key;
    if (overlay_window_key(k)) return false;
    SDL_Keycode s = k.keysym.sym;
    bool shift = k.keysym.mod & KMOD_SHIFT;
    if (s == SDLK_ESCAPE) {
      if (!k.repeat) answer(false);
      return true;
    }
    if (s == SDLK_RETURN || s == SDLK_KP_ENTER) {
      // A held Enter (the one that ran the script, say) never answers.
      if (!k.repeat) answer(g.focus != ITEM_CANCEL);
      return true;
    }
    if (s == SDLK_TAB) {
      int n = items_count();
      // Adding n - 1 steps back without going negative: from index 0 of 4, Shift+Tab gives 3,
      // which is OK.
      focus_item(item_at((index_of(g.focus) + (shift ? n - 1 : 1)) % n));
      return true;
    }
    // Space presses a button only when one has the focus; in a field it goes on as typing.
    if (s == SDLK_SPACE && (g.focus == ITEM_OK || g.focus == ITEM_CANCEL)) {
      if (!k.repeat) answer(g.focus == ITEM_OK);
      return true;
    }
  }
  if (g.focus < g.field_count) wick_field_handle_key(&g.fields[g.focus], e, g_loop.now);
  // The fields' events are taken out and dropped, because answer reads the texts directly.
  for (int i = 0; i < g.field_count; ++i)
    while (wick_field_pop_event(&g.fields[i]) != WICK_FIELD_EV_NONE) {
    }
  return true;
}

// x, y: the event's point on the panel, which it is on.
bool on_panel_mouse(const SDL_Event *e, float x, float y) {
  for (int i = 0; i < g.field_count; ++i) {
    // The focus moves before the field handles the press, so the click already finds it focused.
    if (e->type == SDL_MOUSEBUTTONDOWN && inside(g.field_rect[i], x, y) && g.focus != i) focus_item(i);
    if (wick_field_handle_event(&g.fields[i], e, x, y, g_loop.now)) return true;
  }
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT) {
    g.pressed_ok = inside(g.ok_rect, x, y);
    g.pressed_cancel = has_cancel() && inside(g.cancel_rect, x, y);
  } else if (e->type == SDL_MOUSEBUTTONUP && e->button.button == SDL_BUTTON_LEFT) {
    // A click is a press and a release on the same button.
    bool ok = g.pressed_ok && inside(g.ok_rect, x, y);
    bool cancel = g.pressed_cancel && inside(g.cancel_rect, x, y);
    // Cleared before answer runs, so the next question does not start with a button half clicked.
    g.pressed_cancel = g.pressed_ok = false;
    if (ok || cancel) answer(ok);
  }
  return true;
}

// Follows the host: a new question replaces the panel's content; a withdrawn one closes it.
void sync() {
  const webview_prompt *q = webview_prompt_shown();
  if (q->kind == WEBVIEW_PROMPT_NONE) {
    if (g.serial) close_question();
    return;
  }
  // The question is already on show; leaving here keeps what the person has typed.
  if (q->serial == g.serial) return;
  // When the overlay cannot be made, the serial stays unchanged and the next sync tries again.
  if (!g_app.window || !overlay_ensure(&g.ov, g_app.window->renderer, 30)) return;
  take_question(q);
}

}  // namespace

bool page_prompt_blocks_page(void) { return g.serial != 0; }

bool page_prompt_route(const SDL_Event *e) {
  // Catches up with the host before the event is used, so a key or click does not answer a
  // question that was withdrawn since the last frame.
  sync();
  if (!g.serial) return false;
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      // Keys the person gives the bar after clicking it are the bar's.
      if (g_bar.field.focused) return false;
      return on_key(e);
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      float x = 0, y = 0;
      bool on_it = false;
      if (!overlay_mouse(&g.ov, e, scale(), &x, &y, &on_it)) return false;
      if (on_it) return on_panel_mouse(e, x, y);
      // A release beside the panel ends the click; otherwise a later release over the button would
      // count as one.
      if (e->type == SDL_MOUSEBUTTONUP) g.pressed_cancel = g.pressed_ok = false;
      return false;  // the bar and the caption stay usable; the page is held back later
    }
    default: return false;
  }
}

// The order matters: sync chooses the question, layout computes the box, overlay_place applies it,
// and only then can draw begin on a surface of the right size.
void page_prompt_frame(void) {
  sync();
  if (!g.serial || !g_app.window) {
    overlay_place(&g.ov, 0, 0, 0, 0, scale(), false);
    return;
  }
  layout(g_app.window->width);
  overlay_place(&g.ov, g.box.x, g.box.y, g.box.w, g.box.h, scale(), true);
  draw();
}

void page_prompt_reset(void) { overlay_reset(&g.ov); }

// Gives the middle of a button in window pixels. With the box at y 52, a button at 110 with height
// 26 and scale 1.5, y is 262. Returns false until a frame has placed the panel.
bool page_prompt_button_point(bool ok, int *x, int *y) {
  const wick_rect &r = ok ? g.ok_rect : g.cancel_rect;
  if (!g.serial || !g.ov.shown || r.w <= 0) return false;
  *x = (int)((g.box.x + r.x + r.w / 2) * scale());
  *y = (int)((g.box.y + r.y + r.h / 2) * scale());
  return true;
}

// Wipes the fields before the overlay goes; the host gets no answer from here.
void page_prompt_destroy(void) {
  wipe_fields();
  overlay_destroy(&g.ov);
  g.serial = 0;
}
