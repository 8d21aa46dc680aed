// The browser's own tolerant JSON text helpers (quoting, stepping over a value, decoding one string,
// finding a member) and two small text utilities (UTC timestamps, cutting a broken UTF-8 tail).
// They never validate a whole document: members are found by scanning and the unknown is skipped.
// Texts end at `end` when given, else at their NUL; nothing reads past either.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Writes src as a quoted JSON string into dst at pos and returns the new offset, always followed by
// a NUL there. Bytes below 32 become \u00xx, quote and backslash get a backslash, the rest is copied.
// A string that does not fit is cut at a whole character before the closing quote; with pos >= cap
// nothing is written and pos comes back.
size_t json_put_string(char *dst, size_t cap, size_t pos, const char *src);
bool json_fput_string(FILE *file, const char *src);            // the same quoting, no limit
void json_append_string(std::string *out, const char *src);    // the same quoting, no limit

// The position just after the value that starts at p (after white space); the end of the text at most.
const char *json_skip_value(const char *p, const char *end = nullptr);

// Decodes the JSON string at p into UTF-8 in out (always NUL-terminated when cap > 0) and returns its
// length. Stops at the last whole character that fits, so every character of a string shorter than
// cap comes back. Lone surrogates and \u0000 become U+FFFD; \b and \f become spaces. Not a string:
// empty.
size_t json_decode_string(const char *p, char *out, size_t cap, const char *end = nullptr);

// In the object starting at p ('{' after white space), the value of the first member called name,
// scanning members in order; null when absent or when the object cannot be scanned that far.
const char *json_find_member(const char *p, const char *name, const char *end = nullptr);

// The current UTC time (or the given seconds since 1970) as "2026-12-21T17:04:05Z"; returns the length.
size_t utc_timestamp(char *out, size_t cap);
size_t utc_timestamp_at(double seconds, char *out, size_t cap);

// Shortens s in place so it does not end in an incomplete UTF-8 sequence (only the last one is looked at).
void utf8_cut_partial_tail(char *s);
