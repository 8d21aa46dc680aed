// Steps of the folder list shared between its files.
#pragma once
#include "kit/files/wick_list.h"

// Re-reads the root (or asks the scanner in flat mode), reopening the remembered folders and
// selecting selected_path, else the first row.
void wick_list_rescan(wick_list *l);
