// Driving the whole browser window in a test: a private profile, the program started on an
// address with the real engine, turns of the main loop, and keys, text and clicks as SDL events.
#pragma once
#include <functional>
#include <string>

#include <SDL.h>

#include "test_support.h"

// Points the XDG folders at a fresh temp folder for the life of the object.
struct test_app_profile {
  test_temp_dir dir;
  test_app_profile();
};

// app_start on the address with the built program as the engine broker; false when it did not start.
bool test_app_start(const std::string &url);
// Turns the main loop until done holds; false after `seconds`.
bool test_app_turn_until(const std::function<bool()> &done, double seconds);
// A key press and release (mod: KMOD_* held), typed text, a left click at a point of the window.
void test_app_key(SDL_Keycode sym, Uint16 mod = 0);
void test_app_text(const std::string &text);
void test_app_click(int x, int y);
// The page's document title, as the state block has it.
std::string test_app_title(void);
