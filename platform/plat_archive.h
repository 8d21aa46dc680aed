// Unpacking a zip or tar package into a folder, refusing anything that could land outside it.
#pragma once
#include <string>

// Unpacks every entry of archive (any format and filter libarchive reads) under dest, which must
// exist. Refused, and nothing more is unpacked: absolute paths, any ".." component, symbolic and hard
// links, and entries other than files and folders. Files are written without set-id bits. False with
// a short reason in *why (may be null).
bool plat_archive_extract(const std::string &archive, const std::string &dest, std::string *why);
