// The takes browser's inline rename: a one-line field over a card's title, the player strip's title
// or a BROWSE row. Committing renames the file or folder (never over another file) and every path
// the browser keeps follows the new name.
#pragma once
#include <cstdint>

#include "kit/draw/wick_draw.h"

union SDL_Event;
struct wick_painter;
struct wick_text;
struct wick_takes;

enum wick_takes_rename_mode { WICK_RENAME_CARD = 0, WICK_RENAME_PLAYER = 1, WICK_RENAME_ROW = 2 };

constexpr int wick_takes_rename_max = 80;  // bytes of the name, never a split character

struct wick_takes_rename_state {
  bool active;
  bool select_all;  // the whole text is selected: the next key replaces it
  bool failed;      // the last commit could not be applied (red outline until the next edit)
  bool is_folder;
  int32_t mode;     // wick_takes_rename_mode
  char target[600];
  char text[96];
  wick_rect rect;   // placed by the host view each frame
};

bool wick_takes_rename_begin(wick_takes *t, const char *path, int mode);
bool wick_takes_rename_event(wick_takes *t, const SDL_Event *e, float x, float y);  // consumed
void wick_takes_rename_insert(wick_takes *t, const char *text);
void wick_takes_rename_commit(wick_takes *t);
void wick_takes_rename_close(wick_takes *t);
void wick_takes_rename_draw(wick_painter *p, wick_text *text, wick_takes *t, double now);
// Moves every kept path from old to new (a renamed file, or everything under a renamed folder).
void wick_takes_rename_propagate(wick_takes *t, const char *old_path, const char *new_path);
// Renames on disk without ever replacing another file; a change of letter case only is allowed.
// 0 done, else an errno value (EEXIST when the new name is taken).
int wick_takes_rename_file(const char *old_path, const char *new_path);
