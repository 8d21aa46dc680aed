// The page-media download is not part of this build: it never starts.
#include "media/vantrel.h"

bool media_dl_start(const char *, const char *) { return false; }
int media_dl_poll(int64_t *received, int64_t *total, char *path, size_t path_cap) {
  if (received) *received = 0;
  if (total) *total = 0;
  if (path && path_cap) path[0] = 0;
  return MEDIA_DL_IDLE;
}
