// Control service internals shared by its files (and its tests); applications use wick_ctl.h.
#pragma once
#include "kit/services/wick_ctl.h"

#include <cstddef>

// What one datagram is.
enum wick_ctl_parsed {
  WICK_CTL_NOTHING = 0,   // malformed, foreign or unknown: dropped without an answer
  WICK_CTL_PING = 1,
  WICK_CTL_COMMAND = 2,
  WICK_CTL_CONFIRM = 3,   // cmd->args holds {"nonce":V}
};

// Parses one OSC 1.0 packet for this service. Fills cmd (name, kind, page 0, args; not the sender)
// and label (the packet's first string when shorter than 160 bytes, else empty; may be null).
int wick_ctl_parse(const wick_ctl *ctl, const uint8_t *data, int len, wick_ctl_cmd *cmd, char *label);

// A finite decimal number filling the whole text ("12.5", "-3", "1e3"); never "inf", "nan" or hex.
bool wick_ctl_read_decimal(const char *text, size_t len, double *out);
// A double as JSON number text ("%.*g"), or "null" when it is not finite.
void wick_ctl_number_text(char *dst, size_t cap, double v, int digits);

// OSC message building into a caller's buffer. A message that does not fit is marked failed.
struct wick_ctl_msg {
  uint8_t *buf;
  int cap;
  int len;
  bool ok;
  int tag_at;     // where the next type tag goes
  int tags_end;   // where the arguments begin
};
void wick_ctl_msg_begin(wick_ctl_msg *m, uint8_t *buf, int cap, const char *address, const char *tags);
void wick_ctl_msg_string(wick_ctl_msg *m, const char *text);
void wick_ctl_msg_int(wick_ctl_msg *m, int32_t v);
void wick_ctl_msg_float(wick_ctl_msg *m, float v);

// Sends the message built in ctl->buf (nothing when it failed or there is no socket).
void wick_ctl_send_msg(wick_ctl *ctl, const wick_ctl_msg *m, uint32_t addr, int port);

// Parts of the poll that live in their own files.
void wick_ctl_send_pong(wick_ctl *ctl, uint32_t addr, uint16_t port);
void wick_ctl_send_announce(wick_ctl *ctl);
void wick_ctl_note_peer(wick_ctl *ctl, uint32_t addr);
// Holds a destructive command without confirmation (true: held, the sender was asked to confirm).
bool wick_ctl_hold_destructive(wick_ctl *ctl, const wick_ctl_cmd *cmd);
// A confirmation from cmd's sender: true when it released a held command into *cmd.
bool wick_ctl_release_confirmed(wick_ctl *ctl, wick_ctl_cmd *cmd);
