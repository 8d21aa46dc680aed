/*
 * Runs one outgoing file drag as an XDND source on its own xcb connection, blocking the caller
 * until a drop, a cancel or a failure. plat_dragout_run builds the URI list, claims the drag
 * selection and then polls pointer and keyboard about every 16 ms. Each turn looks up the aware
 * window under the pointer and keeps it informed with enter, position and leave messages, while
 * pump takes in its answers and serves its data requests. The steps share one drag struct holding
 * the state of the current conversation. The result is 1 for a completed drop, 0 for none and -1
 * for a failure.
 */
#include "platform/plat_dragout.h"
#include "platform/plat_paths.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

using clock_type = std::chrono::steady_clock;

template <typename T>
using reply_ptr = std::unique_ptr<T, decltype(&free)>;
// Takes over a malloc'ed xcb reply. A failed request gives a null pointer, so callers test the
// result before use.
template <typename T>
reply_ptr<T> own(T *p) {
  return reply_ptr<T>(p, &free);
}

struct atoms {
  xcb_atom_t aware, selection, enter, position, status, leave, drop, finished, copy, proxy, uri_list, targets,
      stamp, atom_type, window_type;
};

xcb_atom_t intern(xcb_connection_t *c, const char *name) {
  auto r = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)std::strlen(name), name), nullptr));
  return r ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
}

// State of one run. The destructor disconnects, and the server then removes the windows and
// selection ownership that an early return left behind.
struct drag {
  xcb_connection_t *c = nullptr;
  xcb_screen_t *screen = nullptr;
  atoms a{};
  xcb_window_t source = 0, image_win = 0;
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  std::string data;
  // The target under the pointer.
  xcb_window_t target = 0, target_dest = 0;  // dest: the target or its proxy
  // The lower of the target's version and 5, set by enter.
  uint32_t version = 0;
  bool accepted = false, waiting_status = false;
  clock_type::time_point position_sent{};
  int last_x = -1, last_y = -1;  // the pointer at the last turn
  int sent_x = -1, sent_y = -1;  // the point of the last position sent
  // The end of a drop.
  bool finished = false, finished_ok = false;
  xcb_keycode_t esc = 0;

  ~drag() {
    if (c) xcb_disconnect(c);
  }
};

void send_message(drag &d, xcb_atom_t type, const uint32_t (&l)[5]) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  // Names the real target even when the event is delivered to its proxy, so the proxy can tell
  // which window is meant.
  ev.window = d.target;
  ev.type = type;
  std::memcpy(ev.data.data32, l, sizeof l);
  xcb_send_event(d.c, 0, d.target_dest, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
  xcb_flush(d.c);
}

// The XDND version a window speaks (0 = none), and where its messages go (its proxy, if it names one).
uint32_t aware_version(drag &d, xcb_window_t w, xcb_window_t *dest) {
  *dest = w;
  // Both requests go out before either reply is awaited, which saves a round trip.
  auto pc = xcb_get_property(d.c, 0, w, d.a.proxy, XCB_ATOM_WINDOW, 0, 1);
  auto ac = xcb_get_property(d.c, 0, w, d.a.aware, XCB_ATOM_ATOM, 0, 1);
  auto pr = own(xcb_get_property_reply(d.c, pc, nullptr));
  auto ar = own(xcb_get_property_reply(d.c, ac, nullptr));
  xcb_window_t proxy = 0;
  if (pr && pr->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(pr.get()) >= 4)
    proxy = *static_cast<xcb_window_t *>(xcb_get_property_value(pr.get()));
  if (proxy) {
    // A proxy counts only when it names itself as its proxy.
    auto self = own(xcb_get_property_reply(d.c, xcb_get_property(d.c, 0, proxy, d.a.proxy, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (self && xcb_get_property_value_length(self.get()) >= 4 &&
        *static_cast<xcb_window_t *>(xcb_get_property_value(self.get())) == proxy) {
      auto par = own(xcb_get_property_reply(d.c, xcb_get_property(d.c, 0, proxy, d.a.aware, XCB_ATOM_ATOM, 0, 1), nullptr));
      if (par && par->type == XCB_ATOM_ATOM && xcb_get_property_value_length(par.get()) >= 4) {
        *dest = proxy;
        return *static_cast<uint32_t *>(xcb_get_property_value(par.get()));
      }
    }
  }
  // Also reached when the proxy fails its check or is not aware itself; *dest is then still w.
  if (ar && ar->type == XCB_ATOM_ATOM && xcb_get_property_value_length(ar.get()) >= 4)
    return *static_cast<uint32_t *>(xcb_get_property_value(ar.get()));
  return 0;
}

// The topmost viewable child of w that holds the point (x, y in w's coordinates), never one of ours;
// its origin in w's coordinates goes to *ox, *oy. By geometry, not by the pointer's window: the drag
// picture lies under the pointer itself.
xcb_window_t child_at(drag &d, xcb_window_t w, int x, int y, int *ox, int *oy) {
  auto tree = own(xcb_query_tree_reply(d.c, xcb_query_tree(d.c, w), nullptr));
  if (!tree) return 0;
  int n = xcb_query_tree_children_length(tree.get());
  xcb_window_t *kids = xcb_query_tree_children(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> ac(n);
  std::vector<xcb_get_geometry_cookie_t> gc(n);
  // Requests for all children are sent before the first reply is read, so the wait is about one
  // round trip instead of two per child.
  for (int i = 0; i < n; i++) {
    ac[i] = xcb_get_window_attributes(d.c, kids[i]);
    gc[i] = xcb_get_geometry(d.c, kids[i]);
  }
  xcb_window_t found = 0;
  for (int i = n - 1; i >= 0; i--) {  // children come bottom to top
    // Replies are collected even after a match, because unread ones would stay queued in the
    // connection.
    auto at = own(xcb_get_window_attributes_reply(d.c, ac[i], nullptr));
    auto g = own(xcb_get_geometry_reply(d.c, gc[i], nullptr));
    if (found || kids[i] == d.source || kids[i] == d.image_win || !at || !g) continue;
    // Input-only windows show nothing, so the search goes on to what the user sees beneath them.
    if (at->map_state != XCB_MAP_STATE_VIEWABLE || at->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
    // The geometry's origin is the outer corner of the border: width 100 with a border of 2 covers
    // 104 pixels.
    int cw = g->width + 2 * g->border_width, ch = g->height + 2 * g->border_width;
    if (x >= g->x && y >= g->y && x < g->x + cw && y < g->y + ch) {
      found = kids[i];
      *ox = g->x + g->border_width;
      *oy = g->y + g->border_width;
    }
  }
  return found;
}

// The XDND-aware window under the root point: the topmost top-level that holds it, then down through
// its children (a window manager's frame holds the client).
xcb_window_t find_target(drag &d, int x, int y, uint32_t *version, xcb_window_t *dest) {
  *version = 0;
  xcb_window_t w = d.screen->root;
  // Stops at the outermost aware window; one nested deeper than 16 levels counts as none.
  for (int depth = 0; depth < 16; depth++) {
    int ox = 0, oy = 0;
    w = child_at(d, w, x, y, &ox, &oy);
    if (!w) return 0;
    // Moves the point into the child's coordinates: x 60 over a child at 50 with a border of 2
    // becomes 8.
    x -= ox;
    y -= oy;
    uint32_t v = aware_version(d, w, dest);
    if (v) {
      *version = v;
      return w;
    }
  }
  return 0;
}

// Ends the conversation with the current target, if there is one. The message goes out before the
// fields are cleared, because send_message reads them; afterwards late answers from that window no
// longer match in pump.
void leave(drag &d) {
  if (!d.target) return;
  send_message(d, d.a.leave, {d.source, 0, 0, 0, 0});
  d.target = d.target_dest = 0;
  d.accepted = d.waiting_status = false;
}

void enter(drag &d, xcb_window_t target, xcb_window_t dest, uint32_t version) {
  d.target = target;
  d.target_dest = dest;
  // A target that speaks 4 gets 4, one that speaks 6 gets 5.
  d.version = version < 5 ? version : 5;
  d.accepted = d.waiting_status = false;
  // Makes the main loop send this target a position even if the pointer has not moved since the
  // last one.
  d.sent_x = d.sent_y = -1;
  // The version sits in the top byte (5 becomes 0x05000000). The clear lowest bit says that the
  // types are all in this message.
  send_message(d, d.a.enter, {d.source, d.version << 24, d.a.uri_list, 0, 0});
}

// Answers a request for the dragged data by writing a property on the requestor's window and then
// notifying it. Requests for other formats or selections get a notice without a property, so the
// requestor is not left waiting.
void serve_selection(drag &d, const xcb_selection_request_event_t *r) {
  // Older clients may leave the property empty; the target atom then serves as its name.
  xcb_atom_t property = r->property ? r->property : r->target;
  bool served = false;
  if (r->selection == d.a.selection && r->target == d.a.uri_list) {
    xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, r->requestor, property, d.a.uri_list, 8, (uint32_t)d.data.size(),
                        d.data.data());
    served = true;
  } else if (r->selection == d.a.selection && r->target == d.a.targets) {
    xcb_atom_t list[2] = {d.a.targets, d.a.uri_list};
    xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, r->requestor, property, d.a.atom_type, 32, 2, list);
    served = true;
  }
  xcb_selection_notify_event_t ev{};
  ev.response_type = XCB_SELECTION_NOTIFY;
  ev.time = r->time;
  ev.requestor = r->requestor;
  ev.selection = r->selection;
  ev.target = r->target;
  ev.property = served ? property : (xcb_atom_t)XCB_ATOM_NONE;
  // Sent after the property change on the same connection, so the data is in place when the notice
  // arrives.
  xcb_send_event(d.c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
  xcb_flush(d.c);
}

// Handles the events already waiting, without blocking. It has to run throughout the drag and also
// after the drop, since the target fetches the file list through selection requests answered here.
void pump(drag &d) {
  while (xcb_generic_event_t *e = xcb_poll_for_event(d.c)) {
    // The top bit marks events sent by another client, as XDND answers are; masking it leaves the
    // plain type.
    uint8_t type = e->response_type & 0x7f;
    if (type == XCB_CLIENT_MESSAGE) {
      auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
      // The first word names the answering window. Without this check, a late answer from a window
      // already left would count as the new target's consent.
      if (m->type == d.a.status && m->data.data32[0] == d.target) {
        d.accepted = (m->data.data32[1] & 1) != 0;
        d.waiting_status = false;
      } else if (m->type == d.a.finished && m->data.data32[0] == d.target) {
        d.finished = true;
        // Before version 5 the message has no success bit, so its arrival alone counts as success.
        d.finished_ok = d.version < 5 || (m->data.data32[1] & 1) != 0;
      }
    } else if (type == XCB_SELECTION_REQUEST) {
      serve_selection(d, reinterpret_cast<xcb_selection_request_event_t *>(e));
    }
    free(e);
  }
}

// A server timestamp, from a property change on our own window.
xcb_timestamp_t server_time(drag &d) {
  // Appending zero bytes leaves the property's content as it is but still raises a PropertyNotify
  // carrying the server's time. The source window must have selected property events.
  xcb_change_property(d.c, XCB_PROP_MODE_APPEND, d.source, d.a.stamp, d.a.stamp, 8, 0, "");
  xcb_flush(d.c);
  auto until = clock_type::now() + std::chrono::seconds(2);
  while (clock_type::now() < until) {
    xcb_generic_event_t *e = xcb_poll_for_event(d.c);
    if (!e) {
      if (xcb_connection_has_error(d.c)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    xcb_timestamp_t t = 0;
    if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) t = reinterpret_cast<xcb_property_notify_event_t *>(e)->time;
    // Other events are thrown away here, so this has to run before a conversation with a target
    // starts.
    free(e);
    if (t) return t;
  }
  return XCB_CURRENT_TIME;
}

// Returns 0 when no keycode matches, which key_down treats as not pressed; the drag then runs
// without a cancel key.
xcb_keycode_t escape_keycode(drag &d) {
  const xcb_setup_t *setup = xcb_get_setup(d.c);
  uint8_t first = setup->min_keycode, count = (uint8_t)(setup->max_keycode - setup->min_keycode + 1);
  auto r = own(xcb_get_keyboard_mapping_reply(d.c, xcb_get_keyboard_mapping(d.c, first, count), nullptr));
  if (!r) return 0;
  xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r.get());
  int per = r->keysyms_per_keycode, n = xcb_get_keyboard_mapping_keysyms_length(r.get());
  // The table lists `per` symbols for each keycode in turn: with first 8 and per 7, index 15
  // belongs to keycode 10.
  for (int i = 0; i < n; i++)
    if (syms[i] == 0xff1b) return (xcb_keycode_t)(first + i / per);
  return 0;
}

// An override-redirect picture that follows the pointer, on a 32-bit visual when the screen has one.
void make_image(drag &d, const plat_dragout_image *img) {
  // A missing or oversized picture does not stop the drag: image_win stays 0 and the main loop
  // skips moving it.
  if (!img || !img->bgra || img->width <= 0 || img->height <= 0 || img->width > 1024 || img->height > 1024) return;
  xcb_visualid_t visual = 0;
  for (auto di = xcb_screen_allowed_depths_iterator(d.screen); di.rem && !visual; xcb_depth_next(&di)) {
    if (di.data->depth != 32) continue;
    for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi))
      if (vi.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        visual = vi.data->visual_id;
        break;
      }
  }
  if (!visual) return;
  xcb_colormap_t map = xcb_generate_id(d.c);
  xcb_create_colormap(d.c, XCB_COLORMAP_ALLOC_NONE, map, d.screen->root, visual);
  d.image_win = xcb_generate_id(d.c);
  // Values must follow the order of the mask bits: background, border, override-redirect,
  // colormap. Border and colormap cannot be left out, as the server refuses a window whose depth
  // differs from its parent's without them.
  uint32_t values[] = {0, 0, 1, map};
  // Created off screen, where it waits until the main loop moves it to the pointer.
  xcb_create_window(d.c, 32, d.image_win, d.screen->root, -4096, -4096, (uint16_t)img->width, (uint16_t)img->height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
  // Mapped before drawing, because pixels put into an unmapped window are lost.
  xcb_map_window(d.c, d.image_win);
  xcb_gcontext_t gc = xcb_generate_id(d.c);
  xcb_create_gc(d.c, gc, d.image_win, 0, nullptr);
  std::vector<uint8_t> row((size_t)img->width * 4);
  for (int y = 0; y < img->height; y++) {
    const uint8_t *src = img->bgra + (size_t)y * img->width * 4;
    for (int x = 0; x < img->width; x++) {  // premultiplied, as a 32-bit visual takes it
      unsigned a = src[x * 4 + 3];
      // A channel of 200 with alpha 128 becomes 100.
      for (int k = 0; k < 3; k++) row[x * 4 + k] = (uint8_t)(src[x * 4 + k] * a / 255);
      row[x * 4 + 3] = (uint8_t)a;
    }
    // One row per request keeps each small, at most 4096 bytes of pixels for the widest picture.
    xcb_put_image(d.c, XCB_IMAGE_FORMAT_Z_PIXMAP, d.image_win, gc, (uint16_t)img->width, 1, 0, (int16_t)y, 0, 32,
                  (uint32_t)row.size(), row.data());
  }
  xcb_free_gc(d.c, gc);
  xcb_flush(d.c);
}

// The keymap holds one bit per keycode: code 9 is bit 1 of byte 1.
bool key_down(const xcb_query_keymap_reply_t *k, xcb_keycode_t code) {
  return code && (k->keys[code / 8] & (1 << (code % 8)));
}

}  // namespace

// Each URI ends in CRLF, the last one included. Paths that give no URI are left out; if none
// remain, the empty result makes plat_dragout_run return -1.
std::string plat_dragout_uri_list(const std::vector<std::string> &paths) {
  std::string out;
  for (const std::string &p : paths) {
    std::string uri = plat_file_uri(p);
    if (!uri.empty()) out += uri + "\r\n";
  }
  return out;
}

// Expects mouse button 1 to be held already; if it is up, the first turn ends the loop with 0.
int plat_dragout_run(const std::vector<std::string> &paths, const plat_dragout_image *image) {
  drag d;
  d.data = plat_dragout_uri_list(paths);
  if (d.data.empty()) return -1;
  int screen_num = 0;
  d.c = xcb_connect(nullptr, &screen_num);
  if (!d.c || xcb_connection_has_error(d.c)) return -1;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(d.c));
  for (int i = 0; i < screen_num && it.rem; i++) xcb_screen_next(&it);
  if (!it.rem) return -1;
  d.screen = it.data;
  const char *names[] = {"XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave",
                         "XdndDrop", "XdndFinished", "XdndActionCopy", "XdndProxy", "text/uri-list", "TARGETS",
                         "WICK_DRAG_TIME", "ATOM", "WINDOW"};
  xcb_atom_t *slots[] = {&d.a.aware, &d.a.selection, &d.a.enter, &d.a.position, &d.a.status, &d.a.leave,
                         &d.a.drop, &d.a.finished, &d.a.copy, &d.a.proxy, &d.a.uri_list, &d.a.targets,
                         &d.a.stamp, &d.a.atom_type, &d.a.window_type};
  // Names and slots pair up by index, so a new atom needs an entry at the same place in both
  // arrays.
  for (size_t i = 0; i < sizeof names / sizeof *names; i++) *slots[i] = intern(d.c, names[i]);
  d.source = xcb_generate_id(d.c);
  uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
  // An invisible window that stands for this source in messages and owns the selection. Its event
  // mask includes the property changes server_time waits for.
  xcb_create_window(d.c, XCB_COPY_FROM_PARENT, d.source, d.screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  d.time = server_time(d);
  // Claimed before a target hears of the drag, because it may ask for the data as soon as it is
  // entered.
  xcb_set_selection_owner(d.c, d.source, d.a.selection, d.time);
  d.esc = escape_keycode(d);
  make_image(d, image);

  int result = 0;
  for (;;) {
    pump(d);
    auto q = own(xcb_query_pointer_reply(d.c, xcb_query_pointer(d.c, d.screen->root), nullptr));
    auto k = own(xcb_query_keymap_reply(d.c, xcb_query_keymap(d.c), nullptr));
    if (!q || !k) {
      result = -1;
      break;
    }
    // Tested before the button, so Escape wins when both change within one turn.
    if (key_down(k.get(), d.esc)) {
      leave(d);
      break;
    }
    int x = q->root_x, y = q->root_y;
    if (d.image_win && (x != d.last_x || y != d.last_y)) {
      // Near the left or top edge the result is negative (pointer 5, hot spot 20 gives -15); the
      // server reads the wrapped value as signed.
      uint32_t at[] = {(uint32_t)(x - image->hot_x), (uint32_t)(y - image->hot_y)};
      xcb_configure_window(d.c, d.image_win, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    }
    if (!(q->mask & XCB_BUTTON_MASK_1)) {
      // Takes in a status that arrived since the turn began, so the decision below rests on the
      // target's latest answer.
      pump(d);
      if (d.target && d.accepted) {
        send_message(d, d.a.drop, {d.source, 0, d.time, 0, 0});
        // The target fetches the data only now, so events must still be served. One that does not
        // finish within 5 seconds gives the result 0.
        auto until = clock_type::now() + std::chrono::seconds(5);
        while (!d.finished && clock_type::now() < until && !xcb_connection_has_error(d.c)) {
          pump(d);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result = d.finished && d.finished_ok ? 1 : 0;
      } else {
        leave(d);
      }
      break;
    }
    uint32_t version = 0;
    xcb_window_t dest = 0;
    xcb_window_t target = find_target(d, x, y, &version, &dest);
    // The old target gets its leave before the new one gets its enter, as both use the same
    // fields.
    if (target != d.target) {
      leave(d);
      if (target) enter(d, target, dest, version);
    }
    auto now = clock_type::now();
    // A position for each new point, one at a time: the next waits for the answer to the last (or 200 ms).
    if (d.target && (x != d.sent_x || y != d.sent_y) &&
        (!d.waiting_status || now - d.position_sent > std::chrono::milliseconds(200))) {
      // The point is packed with x in the high half: 300, 200 becomes 0x012C00C8.
      send_message(d, d.a.position, {d.source, 0, ((uint32_t)x << 16) | ((uint32_t)y & 0xffff), d.time, d.a.copy});
      d.waiting_status = true;
      d.position_sent = now;
      d.sent_x = x;
      d.sent_y = y;
    }
    d.last_x = x;
    d.last_y = y;
    if (xcb_connection_has_error(d.c)) {
      result = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  if (d.image_win) xcb_destroy_window(d.c, d.image_win);
  xcb_destroy_window(d.c, d.source);
  // Pushes out the buffered requests before the destructor closes the connection.
  xcb_flush(d.c);
  return result;
}
