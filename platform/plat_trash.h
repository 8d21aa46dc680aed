// Deleting to the desktop's trash (the freedesktop Trash: the home trash, or a volume's
// .Trash-$uid), so the file manager can restore it. Never copies across volumes.
#pragma once
#include <string>

// Moves path (a file or a whole folder) to the trash. False with a short reason in *why (may be null).
bool plat_trash(const std::string &path, std::string *why);
