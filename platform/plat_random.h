// Unpredictable bytes from the kernel, for nonces and tokens.
#pragma once
#include <cstddef>
#include <string>

bool plat_random_bytes(void *out, size_t count);
// count random bytes as lower-case hex (2 * count characters); empty when the kernel gave none.
std::string plat_random_hex(size_t count);
