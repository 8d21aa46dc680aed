// Page input and drawing: the engine's wake event, SDL input forwarded to the page (keys through
// the accelerator filter, with Windows virtual-key codes), and the page texture at the view bounds.
#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "kit/draw/wick_key.h"
#include "platform/plat_engine.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

struct key_info {
  SDL_Scancode sc;
  int vk;
  const char *code;
  const char *key;  // the DOM key of keys that type nothing
};

// Keys by position; letters and digits are computed below.
const key_info kKeys[] = {
    {SDL_SCANCODE_RETURN, 0x0D, "Enter", "Enter"},
    {SDL_SCANCODE_KP_ENTER, 0x0D, "NumpadEnter", "Enter"},
    {SDL_SCANCODE_ESCAPE, 0x1B, "Escape", "Escape"},
    {SDL_SCANCODE_BACKSPACE, 0x08, "Backspace", "Backspace"},
    {SDL_SCANCODE_TAB, 0x09, "Tab", "Tab"},
    {SDL_SCANCODE_SPACE, 0x20, "Space", " "},
    {SDL_SCANCODE_PAGEUP, 0x21, "PageUp", "PageUp"},
    {SDL_SCANCODE_PAGEDOWN, 0x22, "PageDown", "PageDown"},
    {SDL_SCANCODE_END, 0x23, "End", "End"},
    {SDL_SCANCODE_HOME, 0x24, "Home", "Home"},
    {SDL_SCANCODE_LEFT, 0x25, "ArrowLeft", "ArrowLeft"},
    {SDL_SCANCODE_UP, 0x26, "ArrowUp", "ArrowUp"},
    {SDL_SCANCODE_RIGHT, 0x27, "ArrowRight", "ArrowRight"},
    {SDL_SCANCODE_DOWN, 0x28, "ArrowDown", "ArrowDown"},
    {SDL_SCANCODE_INSERT, 0x2D, "Insert", "Insert"},
    {SDL_SCANCODE_DELETE, 0x2E, "Delete", "Delete"},
    {SDL_SCANCODE_LSHIFT, 0x10, "ShiftLeft", "Shift"},
    {SDL_SCANCODE_RSHIFT, 0x10, "ShiftRight", "Shift"},
    {SDL_SCANCODE_LCTRL, 0x11, "ControlLeft", "Control"},
    {SDL_SCANCODE_RCTRL, 0x11, "ControlRight", "Control"},
    {SDL_SCANCODE_LALT, 0x12, "AltLeft", "Alt"},
    {SDL_SCANCODE_RALT, 0x12, "AltRight", "Alt"},
    {SDL_SCANCODE_LGUI, 0x5B, "MetaLeft", "Meta"},
    {SDL_SCANCODE_RGUI, 0x5C, "MetaRight", "Meta"},
    {SDL_SCANCODE_APPLICATION, 0x5D, "ContextMenu", "ContextMenu"},
    {SDL_SCANCODE_CAPSLOCK, 0x14, "CapsLock", "CapsLock"},
    {SDL_SCANCODE_SEMICOLON, 0xBA, "Semicolon", nullptr},
    {SDL_SCANCODE_EQUALS, 0xBB, "Equal", nullptr},
    {SDL_SCANCODE_COMMA, 0xBC, "Comma", nullptr},
    {SDL_SCANCODE_MINUS, 0xBD, "Minus", nullptr},
    {SDL_SCANCODE_PERIOD, 0xBE, "Period", nullptr},
    {SDL_SCANCODE_SLASH, 0xBF, "Slash", nullptr},
    {SDL_SCANCODE_GRAVE, 0xC0, "Backquote", nullptr},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, "BracketLeft", nullptr},
    {SDL_SCANCODE_BACKSLASH, 0xDC, "Backslash", nullptr},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, "BracketRight", nullptr},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, "Quote", nullptr},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, "NumpadMultiply", nullptr},
    {SDL_SCANCODE_KP_PLUS, 0x6B, "NumpadAdd", nullptr},
    {SDL_SCANCODE_KP_MINUS, 0x6D, "NumpadSubtract", nullptr},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, "NumpadDecimal", nullptr},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, "NumpadDivide", nullptr},
};

// The Windows virtual-key code of an SDL key, with its DOM code and key. 0 when unknown.
int key_of(const SDL_Keysym &k, char *code, size_t code_cap, const char **key) {
  static char typed[8];
  *key = nullptr;
  SDL_Scancode sc = k.scancode;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    // Letters follow the layout, as Windows' codes do.
    SDL_Keycode kc = k.sym;
    char c = kc >= 'a' && kc <= 'z' ? (char)kc : (char)('a' + (sc - SDL_SCANCODE_A));
    snprintf(code, code_cap, "Key%c", 'A' + (sc - SDL_SCANCODE_A));
    typed[0] = (k.mod & KMOD_SHIFT) ? (char)toupper(c) : c;
    typed[1] = 0;
    *key = typed;
    return toupper(c);
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    int d = sc == SDL_SCANCODE_0 ? 0 : 1 + (sc - SDL_SCANCODE_1);
    snprintf(code, code_cap, "Digit%d", d);
    typed[0] = (char)('0' + d);
    typed[1] = 0;
    *key = typed;
    return '0' + d;
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    int n = 1 + (sc - SDL_SCANCODE_F1);
    snprintf(code, code_cap, "F%d", n);
    snprintf(typed, sizeof typed, "F%d", n);
    *key = typed;
    return 0x70 + n - 1;
  }
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) {
    int d = sc == SDL_SCANCODE_KP_0 ? 0 : 1 + (sc - SDL_SCANCODE_KP_1);
    snprintf(code, code_cap, "Numpad%d", d);
    return 0x60 + d;
  }
  for (const key_info &ki : kKeys) {
    if (ki.sc != sc) continue;
    snprintf(code, code_cap, "%s", ki.code);
    *key = ki.key;
    return ki.vk;
  }
  code[0] = 0;
  return 0;
}

int protocol_mods(SDL_Keymod m) {
  return ((m & KMOD_ALT) ? 1 : 0) | ((m & KMOD_CTRL) ? 2 : 0) | ((m & KMOD_GUI) ? 4 : 0) | ((m & KMOD_SHIFT) ? 8 : 0);
}

// Pixels of the main window per SDL window coordinate (high-DPI output).
float pixel_ratio(uint32_t window_id) {
  SDL_Window *w = SDL_GetWindowFromID(window_id);
  SDL_Renderer *r = w ? SDL_GetRenderer(w) : nullptr;
  int ww = 0, wh = 0, pw = 0, ph = 0;
  if (!w || !r) return 1;
  SDL_GetWindowSize(w, &ww, &wh);
  if (SDL_GetRendererOutputSize(r, &pw, &ph) != 0 || ww <= 0) return 1;
  return (float)pw / (float)ww;
}

bool page_point(uint32_t window_id, int x, int y, float *px, float *py) {
  int bx, by, bw, bh;
  float scale;
  webview_view_rect(&bx, &by, &bw, &bh, &scale);
  float ratio = pixel_ratio(window_id);
  *px = x * ratio - (float)bx;
  *py = y * ratio - (float)by;
  return *px >= 0 && *py >= 0 && *px < (float)bw && *py < (float)bh;
}

// The last key down was a Space sent with its text.
bool g_space_typed = false;
// Buttons pressed on the page and not yet released (SDL button masks).
uint32_t g_page_pressed = 0;

// Ctrl with plus, minus or 0 (main row or keypad; plus may come with Shift). mods: 1 Ctrl, 2 Shift.
int zoom_key_step(int vk, int mods) {
  if (mods != 1 && mods != 3) return -2;
  if (vk == 0xBB || vk == 0x6B) return 1;
  if (mods == 1 && (vk == 0xBD || vk == 0x6D)) return -1;
  if (mods == 1 && (vk == '0' || vk == 0x60)) return 0;
  return -2;
}

// Ctrl+wheel zooms one level per notch; smooth wheels add up to a notch first.
void wheel_zoom(float notches) {
  static float pending = 0;
  pending += notches;
  while (pending >= 1 || pending <= -1) {
    int step = pending > 0 ? 1 : -1;
    pending -= (float)step;
    webview_zoom_step(step);
  }
}

int mouse_button(uint8_t b) { return b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : b == SDL_BUTTON_RIGHT ? 3 : 0; }

}  // namespace

void webview_css_to_window(SDL_Window *window, float css_x, float css_y, int *x, int *y) {
  SDL_Window *w = window ? window : SDL_GetKeyboardFocus();
  float ratio = w ? pixel_ratio(SDL_GetWindowID(w)) : 1;
  int bx, by, bw, bh;
  float scale;
  webview_view_rect(&bx, &by, &bw, &bh, &scale);
  *x = (int)std::lround((bx + css_x * scale) / ratio);
  *y = (int)std::lround((by + css_y * scale) / ratio);
}

bool webview_filter_accelerator(int vk, int mods) {
  int zoom = zoom_key_step(vk, mods);
  if (zoom != -2) {
    webview_zoom_step(zoom);
    return true;
  }
  bool handled = false, push = false;
  if (mods == 0 && (vk == 0x70 || vk == 0x75 || vk == 0x7B)) handled = true;  // F1, F6, F12
  else if (mods == 1 && (vk == 'D' || vk == 'H' || vk == 'L' || vk == 'N' || vk == 'W' || vk == 0xBC)) handled = true;
  else if (mods == 3 && (vk == 'N' || vk == 'B' || vk == 'I')) handled = true;
  else if (mods == 4 && vk == 'D') handled = true;
  else if (mods == 0 && vk == 0x1B) push = true;  // Esc: the page sees it too
  if (handled || push) {
    webview_event ev{};
    ev.kind = WEBVIEW_EVENT_KEY;
    ev.value = vk;
    ev.mods = mods;
    webview_push_event(&ev);
  }
  return handled;
}

bool webview_page_holds_press(void) { return g_page_pressed != 0; }

void webview_text_input_follow_focus(void) {
  if (webview_has_focus() && !wick_key_captured() && !SDL_IsTextInputActive()) SDL_StartTextInput();
}

bool webview_handle_event(const SDL_Event *ev) {
  if (!ev || ev->type != plat_engine_wake_event()) return false;
  plat_engine_pump(webview_engine());
  return true;
}

bool webview_page_input(const SDL_Event *ev) {
  plat_engine *e = webview_engine();
  if (!e || !ev || !plat_engine_has_view(e)) return false;
  float x = 0, y = 0;
  switch (ev->type) {
    case SDL_MOUSEMOTION:
      if (!page_point(ev->motion.windowID, ev->motion.x, ev->motion.y, &x, &y) && !ev->motion.state) return false;
      plat_engine_mouse(e, PLAT_MOUSE_MOVE, x, y, 0, 0, protocol_mods(SDL_GetModState()));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool inside = page_point(ev->button.windowID, ev->button.x, ev->button.y, &x, &y);
      if (!inside && ev->type == SDL_MOUSEBUTTONDOWN) return false;
      if (ev->type == SDL_MOUSEBUTTONDOWN) {
        webview_focus();
        webview_context_user_input(ev);
        g_page_pressed |= SDL_BUTTON(ev->button.button);
      } else {
        g_page_pressed &= ~SDL_BUTTON(ev->button.button);
      }
      plat_engine_mouse(e, ev->type == SDL_MOUSEBUTTONDOWN ? PLAT_MOUSE_DOWN : PLAT_MOUSE_UP, x, y,
                        mouse_button(ev->button.button), ev->button.clicks, protocol_mods(SDL_GetModState()));
      return true;
    }
    case SDL_MOUSEWHEEL: {
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      if (!page_point(ev->wheel.windowID, mx, my, &x, &y)) return false;
      if (SDL_GetModState() & KMOD_CTRL) {
        float up = ev->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev->wheel.preciseY : ev->wheel.preciseY;
        wheel_zoom(up);
        return true;
      }
      // One notch scrolls about three lines, as a desktop browser does.
      float dx = ev->wheel.preciseX * 100.f, dy = -ev->wheel.preciseY * 100.f;
      if (ev->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
      }
      plat_engine_wheel(e, x, y, dx, dy, protocol_mods(SDL_GetModState()));
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (!webview_has_focus()) return false;
      char code[24];
      const char *key = nullptr;
      int vk = key_of(ev->key.keysym, code, sizeof code, &key);
      if (!vk) return false;
      SDL_Keymod m = (SDL_Keymod)ev->key.keysym.mod;
      bool down = ev->type == SDL_KEYDOWN;
      int mods = ((m & KMOD_CTRL) ? 1 : 0) | ((m & KMOD_SHIFT) ? 2 : 0) | ((m & KMOD_ALT) ? 4 : 0);
      if (down && !ev->key.repeat) {
        if (webview_filter_accelerator(vk, mods)) return true;
        webview_context_user_input(ev);
      }
      // Paste comes from the desktop's clipboard, never the engine's own (a held key pastes again).
      if ((vk == 'V' && (mods == 1 || mods == 3)) || (vk == 0x2D && mods == 2)) {
        if (down) webview_clipboard_paste();
        return true;
      }
      // Printable text arrives as SDL_TEXTINPUT; Enter types its own so forms submit, and Space its
      // own so the page scrolls by it (Shift+Space back) where no field takes it. The text input
      // that follows that Space is then not typed a second time.
      bool space = vk == 0x20 && !(m & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
      const char *text = vk == 0x0D ? "\r" : space ? " " : "";
      if (down) g_space_typed = space;
      plat_engine_key(e, down, vk, code, key, text, protocol_mods(m), ev->key.repeat != 0);
      return true;
    }
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      if (!webview_has_focus()) return false;
      if (ev->type == SDL_TEXTINPUT) {
        // Ctrl with a key is a shortcut (Ctrl+minus zooms), never typing; AltGr (Ctrl+Alt) types.
        SDL_Keymod m = SDL_GetModState();
        if ((m & KMOD_CTRL) && !(m & KMOD_ALT)) return true;
        bool typed_by_key = g_space_typed && std::strcmp(ev->text.text, " ") == 0;
        g_space_typed = false;
        if (typed_by_key) return true;
      }
      return webview_ime_event(ev);
    default:
      return false;
  }
}

SDL_Texture *webview_page_texture(SDL_Renderer *renderer, int *w, int *h) {
  return plat_engine_texture(webview_engine(), renderer, w, h);
}

void webview_draw(SDL_Renderer *renderer) {
  int tw = 0, th = 0;
  SDL_Texture *t = webview_page_texture(renderer, &tw, &th);
  int bx, by, bw, bh;
  float scale;
  webview_view_rect(&bx, &by, &bw, &bh, &scale);
  if (bw <= 0 || bh <= 0) return;
  if (!t) {
    // No document drawn yet: the view's default background (#0C0C0D), never a white flash.
    SDL_Rect all{bx, by, bw, bh};
    SDL_SetRenderDrawColor(renderer, 12, 12, 13, 255);
    SDL_RenderFillRect(renderer, &all);
    return;
  }
  float css_w = 0, css_h = 0;
  plat_engine_texture_extent(webview_engine(), &css_w, &css_h);
  if (css_w <= 0 || css_h <= 0) return;
  // The frame covers css_w x css_h of the page, at the engine's own device scale: drawn at the view's
  // scale from the view's corner, it lies where input lands. A frame from before a resize keeps its
  // scale and is cut at the view's edge.
  float fx = (float)tw / css_w, fy = (float)th / css_h;
  float dw = SDL_min(css_w * scale, (float)bw), dh = SDL_min(css_h * scale, (float)bh);
  SDL_Rect src{0, 0, SDL_min(tw, (int)SDL_lroundf(dw / scale * fx)), SDL_min(th, (int)SDL_lroundf(dh / scale * fy))};
  SDL_Rect dst{bx, by, (int)SDL_lroundf(dw), (int)SDL_lroundf(dh)};
  SDL_RenderCopy(renderer, t, &src, &dst);
}
