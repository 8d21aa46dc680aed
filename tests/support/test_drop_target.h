// Another program that takes dropped files: the GTK window of drop_target.py, for drag-out tests.
#pragma once
#include <cstdio>
#include <string>

// An X display, xdotool and python3-gi with GTK 3 are here.
bool test_drop_target_available(void);

// The window at a screen point; what it receives as text/uri-list is written to file. With refuse
// it accepts only a type nobody offers. Closed with the object.
struct test_drop_target {
  int pid = -1;
  FILE *out = nullptr;
  test_drop_target(const std::string &file, int x, int y, bool refuse = false);
  ~test_drop_target();
  bool ready();  // waits until it is shown
  test_drop_target(const test_drop_target &) = delete;
  test_drop_target &operator=(const test_drop_target &) = delete;
};
