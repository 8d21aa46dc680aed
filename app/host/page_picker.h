// Page pickers: the pop-ups headless engines draw nowhere (<select> lists, date and colour
// pickers, <datalist> suggestions). The page script page_pickers.js stops the engine's own pop-up
// and posts what it would have listed; the browser shows it as a kit menu and hands the chosen row
// back, and the script applies it to the control (value, input and change events).
#pragma once
#include <cstdint>

enum { PAGE_PICKER_ROWS = 24, PAGE_PICKER_LABEL = 40 };

struct page_picker_row {
  char label[PAGE_PICKER_LABEL];
  bool disabled;
};

struct page_picker_request {
  int64_t token;             // names this opening to the page script
  float x, y, w, h;          // the control, in CSS pixels of the page's viewport
  int32_t hover;             // row to start on (the current value), -1 none
  int32_t count;
  page_picker_row rows[PAGE_PICKER_ROWS];
};

// Parses {"t":"pick","n":token,"x","y","w","h","hover","rows":[{"l":label,"d":disabled}]}.
// False for any other message, or one without rows, with more than PAGE_PICKER_ROWS rows or a
// token that is not a positive integer. Labels are cut at a whole character.
bool page_picker_parse(const char *text, page_picker_request *out);

// The latest request from the page, kept until taken (a newer one replaces it).
void page_picker_offer(const page_picker_request *req);
bool page_picker_take(page_picker_request *out);
// Hands the chosen row (-1: closed without a choice) back to the page script.
void page_picker_answer(int64_t token, int32_t row);
