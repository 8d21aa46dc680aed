// The player strip's title and the panel's inline rename field.
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"

// The panel has no inline rename field yet: the title offers no rename and a click on it does nothing.
bool wick_takes_player_offers_rename(const wick_takes *) { return false; }
void wick_takes_player_rename(wick_takes *, wick_take *) {}
