// Site preferences: the command family of the block list ("block.") and the imprints ("imprint.").
#pragma once
#include <cstddef>

// Runs one command with its JSON arguments and writes one JSON object into the answer buffer.
// Returns false when the name belongs to neither family.
bool siteprefs_tool(const char *name, const char *args_json, char *answer, size_t capacity);
