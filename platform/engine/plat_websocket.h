// The server side of WebSocket (RFC 6455) over a buffer: the opening handshake's accept key and
// the framing of messages. No sockets here; the caller moves the bytes.
#pragma once
#include <cstddef>
#include <string>

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string ws_accept_key(const std::string &client_key);
// SHA-1 of data (20 bytes), for the accept key.
std::string ws_sha1(const std::string &data);

enum ws_take {
  WS_NEED_MORE = 0,  // no whole frame yet
  WS_MESSAGE = 1,    // *out holds one whole text or binary message
  WS_CONTROL = 2,    // a ping was answered into *reply, or a pong was dropped
  WS_CLOSED = 3,     // the client closed, or broke the protocol (an unmasked or too long frame)
};

struct ws_reader {
  std::string in;         // bytes received, not yet taken
  std::string partial;    // a fragmented message so far
  size_t max_message = 64u << 20;
};

// Takes the next frame out of r->in. A ping's pong is appended to *reply.
ws_take ws_read(ws_reader *r, std::string *out, std::string *reply);
// One unmasked text frame (server to client) appended to out.
void ws_frame_text(std::string *out, const std::string &text);
void ws_frame_close(std::string *out);
