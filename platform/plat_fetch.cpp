/*
 * Streams one HTTP or HTTPS answer through libcurl and turns the ways it can end into a
 * plat_fetch_result. plat_fetch sets up a curl handle and a stack transfer that the callbacks
 * share while curl_easy_perform runs. The reach check sits in the socket callback, after name
 * resolution, so it judges the address about to be dialled, redirects included. The write callback
 * asks on_head once, then enforces the byte cap and feeds on_body. A callback that ends the
 * transfer leaves its reason in the transfer, because curl's own code would only report a write
 * error.
 */
#include "platform/plat_fetch.h"

#include "platform/plat_curl_share.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <strings.h>

namespace {

// The bytes are in network order, so a[0] is the first number of the dotted address. The masks
// cover ranges: 172.20.x.x gives 20 & 0xf0 = 16 and is private, 172.32.x.x gives 32 and is public;
// 100.100.x.x gives 100 & 0xc0 = 64 and is private, 100.128.x.x is public. Multicast and reserved
// addresses, from 224 up, count as private.
plat_reach reach_v4(const unsigned char *a) {
  if (a[0] == 127 || a[0] == 0) return PLAT_REACH_LOOPBACK;
  if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
      (a[0] == 169 && a[1] == 254) || (a[0] == 100 && (a[1] & 0xc0) == 64) || a[0] >= 224)
    return PLAT_REACH_PRIVATE;
  return PLAT_REACH_PUBLIC;
}

plat_reach reach_v6(const unsigned char *a) {
  static const unsigned char zero[16] = {};
  if (std::memcmp(a, zero, 15) == 0 && (a[15] == 0 || a[15] == 1)) return PLAT_REACH_LOOPBACK;
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  static const unsigned char nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(a, mapped, 12) == 0 || std::memcmp(a, nat64, 12) == 0) return reach_v4(a + 12);
  // The first test is fc00::/7. The second takes in all of fe80 to feff, link-local and the old
  // site-local range; ff is multicast.
  if ((a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0x80) == 0x80) || a[0] == 0xff) return PLAT_REACH_PRIVATE;
  return PLAT_REACH_PUBLIC;
}

plat_reach reach_of(const sockaddr *sa) {
  if (sa->sa_family == AF_INET) return reach_v4((const unsigned char *)&((const sockaddr_in *)sa)->sin_addr);
  if (sa->sa_family == AF_INET6) return reach_v6(((const sockaddr_in6 *)sa)->sin6_addr.s6_addr);
  return PLAT_REACH_LOOPBACK;  // anything else (a local socket) is this machine
}

struct transfer {
  const plat_fetch_args *args;
  CURL *curl;
  int64_t received;
  bool head_done;
  // Stays set once any address was refused, so a later connect failure is reported as a refused
  // place even if other addresses simply failed.
  bool refused;            // an address was refused (another of the name's addresses may still work)
  plat_fetch_result fail;  // set when a callback ended the transfer itself
};

// The enum's order makes the check one comparison: with reach PRIVATE, a private address passes
// and loopback does not. A bad socket fails only this address, and curl goes on to the next one
// the name has.
curl_socket_t on_open_socket(void *user, curlsocktype, curl_sockaddr *addr) {
  transfer *t = (transfer *)user;
  if (reach_of(&addr->addr) > t->args->reach) {
    t->refused = true;
    return CURL_SOCKET_BAD;
  }
  return socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
}

size_t on_write(char *data, size_t one, size_t count, void *user) {
  transfer *t = (transfer *)user;
  size_t n = one * count;
  if (plat_curl_stopped(t->args->stop)) {
    t->fail = PLAT_FETCH_STOPPED;
    // Returning fewer bytes than were offered makes curl end the transfer; plat_fetch then reports
    // t->fail instead of curl's code.
    return 0;
  }
  // Curl does not deliver the bodies of redirects it follows, so the first piece seen here belongs
  // to the final answer and its header values can be asked for now.
  if (!t->head_done) {
    t->head_done = true;
    long status = 0;
    char *type = nullptr;
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_TYPE, &type);
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->args->on_head && !t->args->on_head(t->args->user, status, type ? type : "", (int64_t)length)) {
      t->fail = PLAT_FETCH_REFUSED_HEAD;
      return 0;
    }
  }
  // The cap is checked before the piece is handed on, so on_body never gets more than max_bytes in
  // total. With a cap of 100 and 90 received, 10 more bytes pass, while a piece of 11 is dropped
  // whole.
  if (t->received + (int64_t)n > t->args->max_bytes) {
    t->fail = PLAT_FETCH_TOO_BIG;
    return 0;
  }
  if (t->args->on_body && !t->args->on_body(t->args->user, data, n)) {
    t->fail = PLAT_FETCH_SINK_FAILED;
    return 0;
  }
  t->received += (int64_t)n;
  return n;
}

}  // namespace

plat_reach plat_host_reach(const char *host) {
  if (!host || !*host) return PLAT_REACH_PUBLIC;
  std::string h(host);
  // getaddrinfo wants an IPv6 literal without its URL brackets, so "[::1]" becomes "::1".
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  while (!h.empty() && h.back() == '.') h.pop_back();
  if (strcasecmp(h.c_str(), "localhost") == 0 ||
      (h.size() > 10 && strcasecmp(h.c_str() + h.size() - 10, ".localhost") == 0))
    return PLAT_REACH_LOOPBACK;
  addrinfo hints{};
  // One socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *list = nullptr;
  if (getaddrinfo(h.c_str(), nullptr, &hints, &list) != 0) return PLAT_REACH_PUBLIC;
  // A name with several addresses gets the most local one's reach: one public and one loopback
  // address make it loopback.
  plat_reach most = PLAT_REACH_PUBLIC;
  for (addrinfo *a = list; a; a = a->ai_next) {
    plat_reach r = reach_of(a->ai_addr);
    if (r > most) most = r;
  }
  freeaddrinfo(list);
  return most;
}

plat_fetch_result plat_fetch(const plat_fetch_args &args, long *status, std::string *content_type) {
  if (status) *status = 0;
  if (content_type) content_type->clear();
  if (!args.url || (strncasecmp(args.url, "http://", 7) != 0 && strncasecmp(args.url, "https://", 8) != 0))
    return PLAT_FETCH_BAD_URL;
  plat_curl_global_init();
  CURL *c = curl_easy_init();
  if (!c) return PLAT_FETCH_NO_ANSWER;
  transfer t{&args, c, 0, false, false, PLAT_FETCH_OK};
  std::string referer;
  // A line break would end the Referer header and let the rest of the string be sent as further
  // headers.
  for (const char *r = args.referer ? args.referer : ""; *r; ++r)
    if (*r != '\r' && *r != '\n') referer += *r;
  curl_easy_setopt(c, CURLOPT_URL, args.url);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // The empty string also switches off the proxy variables curl would otherwise take from the
  // environment.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, args.user_agent ? args.user_agent : "");
  if (!referer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, referer.c_str());
  // Keeps curl from using signals for timeouts, which would disturb other threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  if (args.total_seconds > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, (long)args.total_seconds);
  if (args.stall_seconds > 0) {
    // Less than one byte per second on average for stall_seconds counts as a stall.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, (long)args.stall_seconds);
  }
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Curl calls the progress function only when progress is switched on; it lets the stop flag work
  // while no data arrives.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, plat_curl_stop_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, (void *)args.stop);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  auto began = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(c);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  long code = 0;
  char *type = nullptr;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  if (status) *status = code;
  // The type string belongs to the curl handle, so it is copied before the cleanup.
  if (content_type && type) *content_type = type;
  curl_easy_cleanup(c);
  if (t.fail != PLAT_FETCH_OK) return t.fail;
  // The progress callback is given only the stop flag and cannot fill t.fail, so the flag is read
  // again here.
  if (rc == CURLE_ABORTED_BY_CALLBACK && plat_curl_stopped(args.stop)) return PLAT_FETCH_STOPPED;
  switch (rc) {
    case CURLE_OK: return PLAT_FETCH_OK;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return PLAT_FETCH_BAD_URL;
    case CURLE_COULDNT_CONNECT: return t.refused ? PLAT_FETCH_REFUSED_PLACE : PLAT_FETCH_NO_NETWORK;
    case CURLE_COULDNT_RESOLVE_HOST: return PLAT_FETCH_NO_NETWORK;
    case CURLE_OPERATION_TIMEDOUT:
      // Curl has one code for all its time limits, so the measured time tells them apart. With
      // total_seconds 60, a timeout after 59.97 s is TIMED_OUT and one after 35 s is STALLED, as
      // is a connect that ran out of its 30 s.
      return args.total_seconds > 0 && took >= args.total_seconds - 0.05 ? PLAT_FETCH_TIMED_OUT : PLAT_FETCH_STALLED;
    default: return t.received > 0 || code != 0 ? PLAT_FETCH_BROKE_OFF : PLAT_FETCH_NO_ANSWER;
  }
}

const char *plat_fetch_result_name(plat_fetch_result r) {
  // Indexed by the enum's value, so the order must follow plat_fetch_result. The unsigned cast
  // sends negative values to "?" too.
  static const char *names[] = {"ok",      "bad address", "no network", "refused place", "no answer",     "broke off",
                                "stopped", "too big",     "stalled",    "timed out",     "refused answer", "cannot write"};
  return (unsigned)r < sizeof names / sizeof *names ? names[r] : "?";
}
