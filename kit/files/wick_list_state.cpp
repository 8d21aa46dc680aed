// The folder list's saved state string.
#include "kit/files/wick_list.h"

#include "kit/files/wick_list_internal.h"

#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Restoring looks for this token from the third field on, so a root or selection spelled the same
// way is not mistaken for the mode flag.
static const char *const k_flat_token = "<flat>";

// Backslash-escapes the separator and the backslash itself, so a bare '|' in the saved string is
// always a field boundary: "a|b" becomes "a\|b", and a newline byte becomes "\x0a".
static void put_escaped(std::string *out, const std::string &path) {
  for (unsigned char c : path) {
    if (c == '\\' || c == '|') {
      *out += '\\';
      *out += (char)c;
    } else if (c < 0x20 || c == 0x7f) {
      // Backslash, 'x', two digits and the terminator make exactly five bytes.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      *out += hex;
    } else {
      *out += (char)c;
    }
  }
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits at every unescaped '|' and undoes the escapes; a stray backslash stands for itself.
static std::vector<std::string> split_tokens(const std::string &s) {
  // Starting with one empty token means tokens[0] exists for any input, which the restore relies
  // on.
  std::vector<std::string> tokens(1);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '|') {
      tokens.emplace_back();
    } else if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '|')) {
      tokens.back() += s[++i];
    } else if (c == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex_digit(s[i + 2]) >= 0 && hex_digit(s[i + 3]) >= 0) {
      tokens.back() += (char)(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
      i += 3;
    } else {
      tokens.back() += c;
    }
  }
  return tokens;
}

// Fields are root, selection, then the open folders, with the flat token last in flat mode.
bool wick_list_save_state(const wick_list *l, char *out, size_t cap) {
  if (!l || !out || cap < 1) return false;
  std::string s;
  put_escaped(&s, l->root);
  s += '|';
  // With nothing to select the field stays empty but keeps its place, so the folders still begin
  // at index 2.
  if (l->selected >= 0) put_escaped(&s, l->rows[(size_t)l->selected].path);
  else if (l->flat) put_escaped(&s, l->selected_path);
  if (l->flat) {
    for (const std::string &r : l->remembered) {
      s += '|';
      put_escaped(&s, r);
    }
    s += '|';
    s += k_flat_token;
  } else {
    for (const wick_list_row &r : l->rows)
      if (r.expanded) {
        s += '|';
        put_escaped(&s, r.path);
      }
  }
  // A string that does not fit is cut and terminated, and the false return tells the caller it is
  // incomplete.
  size_t n = std::min(s.size(), cap - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return n == s.size();
}

void wick_list_restore_state(wick_list *l, const char *state) {
  if (!l || !state || !*state) return;
  std::vector<std::string> tokens = split_tokens(state);
  // The root is checked before any field changes, so a state whose folder is gone leaves the list
  // as it was.
  if (tokens[0].size() > plat_path_max || !plat_dir_exists(tokens[0])) return;
  l->remembered.clear();
  l->selected_path.clear();
  l->root = tokens[0];
  if (tokens.size() > 1) l->selected_path = tokens[1];
  bool flat = false;
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (tokens[i] == k_flat_token) flat = true;
    else if (!tokens[i].empty() && std::find(l->remembered.begin(), l->remembered.end(), tokens[i]) == l->remembered.end())
      l->remembered.push_back(tokens[i]);
  }
  l->flat = flat;
  l->flat_reveal_pending = flat;
  // The rescan works from the root, mode, remembered folders and selected path, so all of them
  // must be set first.
  wick_list_rescan(l);
  wick_list_scroll_to_selection(l);
  l->scroll = l->scroll_target;
  // The rescan may settle on another row; the reveal stays pending in flat mode unless the saved
  // path itself was selected.
  if (l->selected >= 0 && l->rows[(size_t)l->selected].path == l->selected_path) l->flat_reveal_pending = false;
}
