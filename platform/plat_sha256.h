// SHA-256 of a file, as 64 lower-case hexadecimal digits.
#pragma once
#include <string>

// False when the file cannot be read; hex then stays empty.
bool plat_sha256_file(const std::string &path, std::string *hex);
// Of bytes in memory (for tests and small texts).
std::string plat_sha256_bytes(const void *data, size_t size);
