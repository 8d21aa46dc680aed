// Hosts and sites of page addresses: what the request filter and the imprints compare.
#pragma once
#include <string>

// The lower-case host of an http, https, ws or wss address; "" for any other address. User information
// (everything up to the last "@" of the authority) and the port are dropped; non-ASCII bytes become "?".
std::string webview_url_host(const char *url);

// The site of a host: its registrable domain by the public suffix list ("a.b.co.uk" -> "b.co.uk"),
// or the whole host when it has none (localhost, IP literals, a bare public suffix).
std::string webview_site_key(const std::string &host);

// Both hosts non-empty and of different sites.
bool webview_other_site(const std::string &host_a, const std::string &host_b);
