// The user's favourite folders and colour tags, shared by every window of the family through
// favs.ini and tags.ini in the family folder. Changes are made under shared.lock from the files'
// current contents and written atomically; other processes' changes are picked up by a throttled
// identity check. A process-wide store on the UI thread; it loads itself on first use.
#pragma once
#include <string>

constexpr int wick_places_max_favorites = 64;
constexpr int wick_places_max_tags = 2048;
constexpr size_t wick_places_max_file = 4u << 20;  // larger files read as unreadable
constexpr int wick_places_lock_wait_ms = 250;       // a hung holder costs a frame, never a freeze

int wick_places_favorite_count(void);
const char *wick_places_favorite(int index);      // none when out of range
int wick_places_find_favorite(const char *path);  // -1 when absent or empty
bool wick_places_favorites_from_file(void);       // false while they are the defaults
int wick_places_tag(const char *path);            // 0..9
// Takes other processes' changes (at most every 500 ms); true when something was reloaded.
bool wick_places_poll(void);

// Changes. Each locks, reloads both files, applies and writes. A path with a control byte or longer
// than the path limit is refused (it would break or inject lines). When the lock cannot be had in
// time or the write fails, nothing changes (memory follows the file) and wick_places_last_error says
// why; after a change that worked it is "".
bool wick_places_toggle_favorite(const char *path);  // true when it is now a favourite
bool wick_places_move_favorite(int from, int to);    // true when favs.ini was written
// Moves the favourite with this path to slot `to` (clamped) of the list as the files hold it
// now; false when it is no longer a favourite or nothing moved.
bool wick_places_move_favorite_path(const char *path, int to);
bool wick_places_set_favorites(const char *const *paths, int n);
bool wick_places_set_tag(const char *path, int tag);  // true when written or nothing to change
const char *wick_places_last_error(void);

// Forgets the loaded store, so the next call loads from the current family folder again.
void wick_places_reset(void);

// Kinds by extension (case-insensitive): distinct bits.
enum wick_file_kind_bits { WICK_KIND_AUDIO = 1, WICK_KIND_IMAGE = 2, WICK_KIND_VIDEO = 4, WICK_KIND_OTHER = 8 };
int wick_file_kind(const char *path);
