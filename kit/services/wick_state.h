// State table: an application's settings as typed rows bound to its own variables, read and changed
// by the program, the controls panel and the control service (state.list / state.get / state.set).
// No heap; UI thread only. Depends on the control service's command record and the JSON toolkit.
#pragma once
#include <cstdint>

struct wick_ctl_cmd;

enum { WICK_STATE_ROWS = 128 };

enum wick_state_kind { WICK_STATE_BOOL = 0, WICK_STATE_NUMBER = 1, WICK_STATE_CHOICE = 2, WICK_STATE_TEXT = 3 };
enum wick_state_source { WICK_STATE_PROGRAM = 0, WICK_STATE_PANEL = 1, WICK_STATE_SERVICE = 2 };

typedef void (*wick_state_change_fn)(int row, int source, void *user);

struct wick_state_row {
  char key[40];             // unique; the service's name for the row
  char label[48];
  char group[32];
  int32_t kind;             // wick_state_kind
  uint8_t *bool_var;
  float *number_var;
  float minimum, maximum, step;
  const char *unit;
  int32_t *index_var;
  const char *const *choices;
  int32_t choice_count;
  char *text_buf;
  int32_t text_cap;
  uint8_t read_only;
  uint8_t destructive;
  double last_change;       // -1 when it never changed since it was added
  int32_t last_source;      // wick_state_source
  char shown[64];           // display text at the last recorded change
  uint64_t text_hash;       // text rows: the whole buffer, so changes past the shown 63 bytes count
};

struct wick_state {
  wick_state_row rows[WICK_STATE_ROWS];
  int32_t count;
  wick_state_change_fn on_change;  // after a change by the panel or the service; may be null
  void *user;
  int32_t changes;                 // rises with every recorded change
};

void wick_state_init(wick_state *t, wick_state_change_fn on_change, void *user);

// Rows: each returns the new row's index, or -1.
int wick_state_add_bool(wick_state *t, const char *group, const char *key, const char *label, uint8_t *var);
int wick_state_add_number(wick_state *t, const char *group, const char *key, const char *label, float *var,
                          float minimum, float maximum, float step, const char *unit);
int wick_state_add_choice(wick_state *t, const char *group, const char *key, const char *label, int32_t *var,
                          const char *const *names, int count);
int wick_state_add_text(wick_state *t, const char *group, const char *key, const char *label, char *buf, int cap);
void wick_state_set_flags(wick_state *t, int row, bool read_only, bool destructive);
int wick_state_find(const wick_state *t, const char *key);  // row index, or -1

// Changes.
bool wick_state_set_text(wick_state *t, int row, const char *text, int source, double now);
void wick_state_scan(wick_state *t, double now);  // once per frame: stamps the program's own changes

// Display.
void wick_state_format(const wick_state *t, int row, char *out, int cap);
float wick_state_flash(const wick_state *t, int row, double now);  // 1 just changed .. 0 after 1.6 s

// Service commands "state.list", "state.get", "state.set": true when the command was one of them and
// out holds the JSON answer.
bool wick_state_handle(wick_state *t, const wick_ctl_cmd *cmd, double now, char *out, int cap);
