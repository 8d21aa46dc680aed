// Internal to the clipboard and its tests: the calls it makes, replaceable so that a refusing clipboard
// and the retry schedule can be tested on a clock of the test's own.
#pragma once
#include <cstdint>

struct wick_clipboard_ops {
  bool (*has_text)(void *user);                // the clipboard offers text
  char *(*get_text)(void *user);               // NULL or a string released with release_text
  void (*release_text)(char *text, void *user);
  bool (*set_text)(const char *text, void *user);  // false when the clipboard refused it
  uint32_t (*ticks)(void *user);               // milliseconds
  void (*delay)(uint32_t ms, void *user);
  void *user;
};

// NULL restores SDL's clipboard and clock.
void wick_clipboard_set_ops(const wick_clipboard_ops *ops);
