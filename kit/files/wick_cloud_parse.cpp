// The request paths, bodies, error texts and record parsing of the cloud client: plain functions on
// text, shared by the worker and the tests.
#include "kit/files/wick_cloud.h"
#include "kit/ui/wick_json.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// A string member unescaped, any other value as its raw text; cut to cap.
void copy_text(const wick_json_value *v, char *out, size_t cap) {
  if (!cap) return;
  if (v->type == WICK_JSON_STRING) {
    wick_json_string_copy(v, out, cap, nullptr);
    return;
  }
  // v->start isn't NUL-terminated, so the length bounds the copy and one byte is kept for the
  // terminator. A number 12 comes out as the text 12.
  size_t n = v->len < cap - 1 ? (size_t)v->len : cap - 1;
  std::memcpy(out, v->start, n);
  out[n] = 0;
}

bool key_nocase(const wick_json_value *k, const char *name) {
  char buf[48];
  wick_json_string_copy(k, buf, sizeof buf, nullptr);
  return strcasecmp(buf, name) == 0;
}

// Rank of a string field's key for the title: 0 best ("name") .. 5 ("slug"); 6 any other key.
int title_rank(const wick_json_value *k) {
  // Case doesn't matter: "FileName" ranks 3.
  static const char *const order[] = {"name", "title", "label", "filename", "displayName", "slug"};
  for (int i = 0; i < 6; i++)
    if (key_nocase(k, order[i])) return i;
  return 6;
}

}  // namespace

// A null src gives an empty string. Cutting "abé" (four bytes) to cap 4 first keeps three bytes,
// then steps back over the half character and leaves "ab".
void wick_cloud_copy(char *dst, size_t cap, const char *src) {
  if (!cap) return;
  size_t n = src ? std::strlen(src) : 0;
  if (n >= cap) {
    n = cap - 1;
    while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80) n--;  // not inside a character
  }
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Returns false when the text was cut; out then still holds a terminated prefix made of whole
// escapes.
bool wick_cloud_url_encode(const char *text, char *out, size_t size) {
  if (!size) return false;
  static const char hex[] = "0123456789ABCDEF";
  size_t o = 0;
  bool whole = true;
  for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
    // Room for the longest step, three escape characters and the NUL, is required even for a plain
    // character, so a buffer of 4 holds only one.
    if (size - o < 4) {
      whole = false;
      break;
    }
    unsigned char c = *p;
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out[o++] = (char)c;
    } else {
      out[o++] = '%';
      // The high half comes first: '/' is 0x2F and becomes %2F.
      out[o++] = hex[c >> 4];
      out[o++] = hex[c & 15];
    }
  }
  out[o] = 0;
  return whole;
}

// Only the two tokens are escaped; container, environment, database and operation go in as they
// are and must already be valid path text.
bool wick_cloud_build_path(const wick_cloud *c, const char *database, const char *operation, char *out, size_t cap) {
  char api[400], web[3200];
  bool whole = wick_cloud_url_encode(c->api_token, api, sizeof api);
  web[0] = 0;
  // The encoder stands before && so that web is filled even if the API token was cut. A token of
  // 1399 bytes can need more than 3200 once escaped, and the path is then refused.
  if (c->web_auth_token[0]) whole = wick_cloud_url_encode(c->web_auth_token, web, sizeof web) && whole;
  int n = std::snprintf(out, cap, "/database/1/%s/%s/%s/%s?ckAPIToken=%s%s%s", c->container, c->environment,
                        database, operation, api, web[0] ? "&ckWebAuthToken=" : "", web);
  // A cut path would name another request: refuse it instead.
  return whole && n > 0 && (size_t)n < cap;
}

// A body that isn't JSON or has no serverErrorCode leaves just the status, such as "HTTP 503". cap
// must be at least 1, as the last loop reads out up to its NUL.
void wick_cloud_error_text(const char *body, size_t len, long status, char *out, size_t cap) {
  char code[64] = "", reason[96] = "";
  wick_json_value root, v;
  if (body && len && wick_json_parse(body, len, &root, nullptr, 0)) {
    if (wick_json_member(&root, "serverErrorCode", &v)) copy_text(&v, code, sizeof code);
    if (wick_json_member(&root, "reason", &v)) copy_text(&v, reason, sizeof reason);
  }
  if (code[0])
    std::snprintf(out, cap, "HTTP %ld  %s%s%s", status, code, reason[0] ? ": " : "", reason);
  else
    std::snprintf(out, cap, "HTTP %ld", status);
  // Only ASCII letters change, so the bytes of multi-byte characters stay intact.
  for (char *p = out; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 32);
}

void wick_cloud_parse_record(const char *json, size_t len, const char *zone, bool shared, wick_cloud_record *out) {
  // Cleared first, so missing members read as empty or zero. If the JSON can't be parsed, only
  // zone and shared are set.
  std::memset(out, 0, sizeof *out);
  wick_cloud_copy(out->zone, sizeof out->zone, zone);
  out->shared = shared ? 1 : 0;
  wick_json_value rec, v;
  if (!wick_json_parse(json, len, &rec, nullptr, 0) || rec.type != WICK_JSON_OBJECT) return;
  if (wick_json_member(&rec, "recordName", &v)) copy_text(&v, out->name, sizeof out->name);
  if (wick_json_member(&rec, "recordType", &v)) copy_text(&v, out->type, sizeof out->type);
  wick_json_value mod, ts;
  if (wick_json_member(&rec, "modified", &mod) && wick_json_member(&mod, "timestamp", &ts)) wick_json_get_double(&ts, &out->modified);
  int best = 7;  // rank of the title taken so far; 7 = none yet
  wick_json_value fields;
  if (wick_json_member(&rec, "fields", &fields) && fields.type == WICK_JSON_OBJECT) {
    wick_json_iter it;
    wick_json_iter_init(&it, &fields);
    wick_json_value key, field;
    while (wick_json_next_member(&it, &key, &field)) {
      wick_json_value type, value;
      char type_text[24] = "";
      // A field needs both a type and a value to count; others are passed over without ending the
      // loop.
      if (!wick_json_member(&field, "type", &type)) continue;
      copy_text(&type, type_text, sizeof type_text);
      bool has_value = wick_json_member(&field, "value", &value);
      if (!has_value) continue;
      if (std::strcmp(type_text, "STRING") == 0 && value.type == WICK_JSON_STRING) {
        // For fields slug, note, title in that order the ranks are 5, 6, 1: slug is taken as the
        // first, note is ignored, and title replaces slug.
        int rank = title_rank(&key);
        // A named key replaces a worse one; any other key only while no title was taken at all.
        if ((rank < 6 && rank < best) || best == 7) {
          wick_json_string_copy(&value, out->title, sizeof out->title, nullptr);
          best = rank;
        }
      } else if (std::strcmp(type_text, "ASSETID") == 0) {
        wick_json_value size, url;
        int64_t bytes = 0;
        // Sizes of all assets add up, while the address below stays that of the first asset that
        // has one.
        if (wick_json_member(&value, "size", &size) && wick_json_get_int64(&size, &bytes)) out->size += bytes;
        if (!out->download_url[0] && wick_json_member(&value, "downloadURL", &url))
          copy_text(&url, out->download_url, sizeof out->download_url);
      }
    }
  }
  // A record without a usable string field still gets a visible title.
  if (!out->title[0]) wick_cloud_copy(out->title, sizeof out->title, out->name);
}

// zone must not be null. An empty owner or sync_token leaves its member out altogether instead of
// sending an empty string, so a first request carries no syncToken.
bool wick_cloud_zone_body(const char *zone, const char *owner, const char *sync_token, char *out, size_t cap) {
  wick_json_writer w;
  wick_json_writer_init(&w, out, cap);
  wick_json_write_raw(&w, "{\"zones\":[{\"zoneID\":{\"zoneName\":");
  wick_json_write_string(&w, zone, std::strlen(zone));
  if (owner && *owner) {
    wick_json_write_raw(&w, ",\"ownerRecordName\":");
    wick_json_write_string(&w, owner, std::strlen(owner));
  }
  wick_json_write_raw(&w, "},\"resultsLimit\":200");
  if (sync_token && *sync_token) {
    wick_json_write_raw(&w, ",\"syncToken\":");
    wick_json_write_string(&w, sync_token, std::strlen(sync_token));
  }
  wick_json_write_raw(&w, "}]}");
  // A finished length that isn't below cap returns false, and out must then not be sent.
  return wick_json_writer_finish(&w) < cap;
}

