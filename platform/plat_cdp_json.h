// Reading and writing the DevTools protocol's JSON messages inside the engine layer, over the kit's
// JSON reader. Every message is validated once (cdp_json_valid) before any lookup walks it; a
// malformed message is dropped, never trusted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A value's text inside a message ("" when absent). Objects and arrays include their brackets,
// strings their quotes.
using cdp_span = std::string_view;

// Validates one whole message; lookups below assume text that passed.
bool cdp_json_valid(std::string_view text);

// The member `path` of an object, dotted for nesting ("params.response.status"). Absent: "".
cdp_span cdp_json_get(cdp_span json, std::string_view path);
// The index-th element of an array ("" past its end).
cdp_span cdp_json_at(cdp_span array, size_t index);
size_t cdp_json_count(cdp_span array);

// Typed reads; the fallback is returned when absent or of another type.
std::string cdp_json_str(cdp_span value, const char *fallback = "");
int64_t cdp_json_int(cdp_span value, int64_t fallback = 0);
double cdp_json_num(cdp_span value, double fallback = 0);
bool cdp_json_bool(cdp_span value, bool fallback = false);
bool cdp_json_is_string(cdp_span value);

// Shorthands for cdp_json_get + typed read.
std::string cdp_str(cdp_span json, std::string_view path, const char *fallback = "");
int64_t cdp_int(cdp_span json, std::string_view path, int64_t fallback = 0);
bool cdp_bool(cdp_span json, std::string_view path, bool fallback = false);

// Appends text as a JSON string with quotes, escaping what must be escaped (invalid UTF-8 bytes
// become U+FFFD so the engine always receives valid text).
void cdp_json_quote(std::string &out, std::string_view text);
std::string cdp_json_quoted(std::string_view text);

// Whether text is one complete, balanced JSON object or array (a light check before a raw
// parameter object from a caller is spliced into a message).
bool cdp_json_is_object(std::string_view text);

// Base64 (standard alphabet, padding optional). Decoding stops false on a bad character.
bool cdp_base64_decode(std::string_view in, std::string &out);
