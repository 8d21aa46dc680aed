// Page-media download: one fetch at a time, on a worker thread of its own, into the page-media
// cache (<local data>/Quillmar/wickpane/media/<URL hash>/<name><ext>), so a file fetched once is
// reused. Start and poll are declared in media/vantrel.h; the rest is here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Bounds of one download: an endless stream (a live radio mount) ends at one of them and fails.
struct media_dl_limits {
  int64_t max_bytes;
  int stall_seconds;  // no byte for this long
  int total_seconds;
};
media_dl_limits media_dl_default_limits(void);
// For the downloads started after it; null restores the defaults.
void media_dl_set_limits(const media_dl_limits *limits);
// Ends a running download, which then fails; nothing when none runs.
void media_dl_cancel(void);
// Cancels a running download and waits for its thread (also run at exit).
void media_dl_shutdown(void);
// Removes the URL's cache entry (its folder and everything in it). False when there was none or
// it could not be removed.
bool media_dl_drop(const char *url);

// The cache folder ("" when the local data folder is unknown), and one URL's folder in it.
std::string media_dl_cache_dir(void);
std::string media_dl_url_dir(const char *url);

// 64-bit FNV-1a over the URL's UTF-16 code units, from the basis 0x14650FB0739D0383.
uint64_t media_dl_hash(const char *url);
// The media extension of the URL's path (".mp3"...), "" when its last segment names none.
const char *media_dl_url_ext(const char *url);
// The extension a Content-Type names (its prefix, any letter case), "" for none.
const char *media_dl_type_ext(const char *content_type);
// False for a Content-Type that says the answer is a page or data, not media (text/*, JSON, XML...).
bool media_dl_type_may_be_media(const char *content_type);
// True when the first bytes of a body are an HTML or XML document.
bool media_dl_looks_like_page(const char *data, size_t n);
// The cached file's name without its extension: the last path segment before its last dot, %XX
// decoded as UTF-8, characters a file name cannot hold replaced by '_', at most 80 characters;
// "media" when that leaves nothing.
std::string media_dl_file_name(const char *url);
