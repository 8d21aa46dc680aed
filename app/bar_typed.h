// Typed text of the address field: addresses, searches and inline completion.
#pragma once
#include <string>

// The search engines of the search setting, 0..3.
const char *bar_search_prefix(int engine);

// Turns typed text into the address to open; "" when the text is blank.
std::string bar_typed_address(const char *text, int engine);

// Inline completion of t from candidate addresses (history first, then bookmarks). On a match
// returns true with the completed text; the added tail starts at byte strlen(t).
bool bar_completion(const char *t, const char *const *urls, int count, std::string *out);
