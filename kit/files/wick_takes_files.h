// File operations of the takes browser's views: sending a take or a BROWSE item to the trash (with
// its note), showing an item in the file manager, and handing a folder to the family's sibling
// browser application. Paths are absolute UTF-8; longer ones than the platform allows are refused.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct wick_takes;
struct wick_take;

// The path names nothing (also for an empty or over-long path).
bool wick_path_missing(const char *path);
// For a file: the two are the same path; for a folder: path lies below it (not the folder itself).
bool wick_path_is_or_inside(const char *path, const char *other, bool other_is_folder);

// A card's delete: the take's file goes to the trash with its note. False (the card stays and the
// toast says why) when the trash refused it.
bool wick_takes_delete_take(wick_takes *t, int index);
// BROWSE delete: stops the current take when it is the path or inside it, trashes the path, drops the
// takes it held and rescans the folder list. False with the toast on failure.
bool wick_takes_recycle_path(wick_takes *t, const char *path);
void wick_takes_delete_confirmed(int tag, void *takes);  // the delete question's yes

// The sibling browser ("serelune" beside the program, else ../../Release/serelune); false when
// neither is an executable file.
bool wick_takes_find_serelune(char *out, size_t size);
// The folder it opens for an item: a folder is its own root, a file's is its folder ("/" for a file
// in the root). Trailing separators are dropped.
void wick_takes_serelune_root(const char *path, bool is_folder, char *out, size_t size);
// Its argument vector: exe, "--root", root, and "--select", select when one is given. False for an
// empty or relative root or select, or one longer than the platform's path limit.
bool wick_takes_serelune_args(const char *exe, const char *root, const char *select, std::vector<std::string> *argv);
bool wick_takes_show_in_serelune(const char *root, const char *select);
// The file manager with the take's file selected (local takes only).
bool wick_takes_show_in_explorer(const wick_take *take);
