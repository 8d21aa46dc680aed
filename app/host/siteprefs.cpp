/*
 * Offers each command to the block list first, and to the imprints only when declined.
 */
#include "app/host/siteprefs.h"

#include "app/host/blocklist.h"
#include "app/host/imprints.h"

bool siteprefs_tool(const char *name, const char *args_json, char *answer, size_t capacity) {
  return blocklist_tool(name, args_json, answer, capacity) || imprints_tool(name, args_json, answer, capacity);
}
