/*
 * Performs one blocking HTTPS GET with libcurl, either into a string or into a new file.
 * plat_http_get sets up the sink and the curl handle, and during curl_easy_perform libcurl hands
 * each piece of the body to on_body. The two share a transfer record on the caller's stack,
 * through which the callback reports why it gave up. Afterwards that reason, the curl code and the
 * HTTP status are folded into one result.
 */
#include "platform/plat_http.h"

#include "platform/plat_curl_share.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct transfer {
  const plat_http_get_args *args;
  std::string *memory;
  int fd;
  int64_t received;
  plat_http_result fail;  // set by the write callback when it ends the transfer itself
};

// Returning 0 for a non-empty piece makes libcurl end the transfer with a write error, so the real
// cause is left in fail first.
size_t on_body(char *data, size_t one, size_t count, void *user) {
  transfer *t = (transfer *)user;
  size_t n = one * count;
  if (plat_curl_stopped(t->args->stop)) {
    t->fail = PLAT_HTTP_STOPPED;
    return 0;
  }
  // A body of exactly max_bytes passes: with a limit of 100 and 90 received, a piece of 10 is kept
  // and one of 11 is refused whole.
  if (t->received + (int64_t)n > t->args->max_bytes) {
    t->fail = PLAT_HTTP_TOO_BIG;
    return 0;
  }
  if (t->memory) {
    // An exception must not unwind through libcurl's C frames.
    try {
      t->memory->append(data, n);
    } catch (...) {
      t->fail = PLAT_HTTP_OUT_OF_MEMORY;
      return 0;
    }
  } else {
    size_t done = 0;
    // write may take only part of the piece, so the loop goes on from done.
    while (done < n) {
      ssize_t w = write(t->fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        t->fail = PLAT_HTTP_DISK_FULL;
        return 0;
      }
      done += (size_t)w;
    }
  }
  t->received += (int64_t)n;
  if (t->args->progress) t->args->progress(t->args->user, t->received);
  return n;
}

}  // namespace

// A non-null memory wins and file_path is then ignored; otherwise file_path must be non-null.
plat_http_result plat_http_get(const plat_http_get_args &args, std::string *memory, const char *file_path,
                               long *status) {
  if (status) *status = 0;
  if (!args.url || std::strncmp(args.url, "https://", 8) != 0) return PLAT_HTTP_NOT_HTTPS;
  plat_curl_global_init();
  transfer t{&args, memory, -1, 0, PLAT_HTTP_OK};
  if (!memory) {
    unlink(file_path);
    // O_EXCL makes the open fail if something, even a symlink, reappears at the path after the
    // unlink.
    t.fd = open(file_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (t.fd < 0) return PLAT_HTTP_CANNOT_WRITE;
  } else {
    memory->clear();
  }
  CURL *c = curl_easy_init();
  if (!c) {
    if (t.fd >= 0) close(t.fd);
    return PLAT_HTTP_OUT_OF_MEMORY;
  }
  curl_slist *headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  plat_curl_https_only(c, args.url, args.ca_file, args.user_agent);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // Name resolution and connection within 10 s each; a transfer that stalls for 30 s is over.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // libcurl calls the transfer-info callback only while NOPROGRESS is 0.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, plat_curl_stop_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, (void *)args.stop);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  // The status is checked before any body is kept: an error page is never taken for the package.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L);
  CURLcode rc = curl_easy_perform(c);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  if (status) *status = code;
  plat_http_result result = PLAT_HTTP_OK;
  // The callback's own reason goes first, since curl would report it only as a write error.
  if (t.fail != PLAT_HTTP_OK) {
    result = t.fail;
  } else if (rc == CURLE_ABORTED_BY_CALLBACK && plat_curl_stopped(args.stop)) {
    result = PLAT_HTTP_STOPPED;
  } else if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT ||
             rc == CURLE_COULDNT_RESOLVE_PROXY) {
    result = PLAT_HTTP_NO_NETWORK;
  } else if (rc != CURLE_OK && code == 0) {
    result = PLAT_HTTP_NO_ANSWER;
  } else if (code != 200) {
    // Tested before the curl code, so a 404 cut short is still a status error, while a 200 cut
    // short is BROKE_OFF.
    result = PLAT_HTTP_STATUS;
  } else if (rc != CURLE_OK) {
    result = PLAT_HTTP_BROKE_OFF;
  }
  if (t.fd >= 0) {
    if (result == PLAT_HTTP_OK && (fsync(t.fd) != 0 || close(t.fd) != 0)) result = PLAT_HTTP_DISK_FULL;
    else if (result != PLAT_HTTP_OK) close(t.fd);
  }
  if (result != PLAT_HTTP_OK && memory) memory->clear();
  return result;
}
