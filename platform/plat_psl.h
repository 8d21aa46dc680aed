// Public suffix list: registrable domains of host names (libpsl with the system's list).
#pragma once
#include <string>

// The registrable domain of a lower-case host ("news.example.co.uk" -> "example.co.uk"); "" when the host
// is itself a public suffix, empty, or an IP literal. The list is loaded once, on first use.
std::string plat_psl_registrable_domain(const std::string &host);
