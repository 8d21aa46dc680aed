// Plain HTTP(S) GET streamed to the caller, for media a page offers: redirects followed (http and
// https only, at most 10), every connection's address judged against how far the caller may reach,
// a byte cap, a stall and a total time limit, and a stop flag. Proxies are not used: the address
// judged must be the one the request really goes to.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// How local an address is, ordered: a fetch may reach addresses up to its own reach.
enum plat_reach {
  PLAT_REACH_PUBLIC = 0,    // the internet
  PLAT_REACH_PRIVATE = 1,   // private, link-local, shared (CGNAT) and unique-local networks
  PLAT_REACH_LOOPBACK = 2,  // this machine (127/8, ::1, the unspecified address)
};

// The reach of a host name or address literal ("localhost" and its subnames are loopback). A name
// that does not resolve counts as public, the narrowest reach.
plat_reach plat_host_reach(const char *host);

enum plat_fetch_result {
  PLAT_FETCH_OK,
  PLAT_FETCH_BAD_URL,        // not an http:// or https:// address curl can parse
  PLAT_FETCH_NO_NETWORK,     // the name did not resolve or no connection was made
  PLAT_FETCH_REFUSED_PLACE,  // an address beyond the fetch's reach
  PLAT_FETCH_NO_ANSWER,      // TLS, send or receive failed before an answer
  PLAT_FETCH_BROKE_OFF,      // the body ended early (short of its Content-Length) or failed part-way
  PLAT_FETCH_STOPPED,        // the stop flag was set
  PLAT_FETCH_TOO_BIG,        // more than max_bytes
  PLAT_FETCH_STALLED,        // nothing arrived for stall_seconds
  PLAT_FETCH_TIMED_OUT,      // the whole fetch took longer than total_seconds
  PLAT_FETCH_REFUSED_HEAD,   // on_head said no
  PLAT_FETCH_SINK_FAILED,    // on_body said no
};

struct plat_fetch_args {
  const char *url;
  const char *user_agent;
  const char *referer;           // may be null or ""; CR and LF are dropped from it
  plat_reach reach;              // the most local address class the fetch may connect to
  const std::atomic<int> *stop;  // may be null; non-zero ends the transfer within about a second
  int64_t max_bytes;
  int stall_seconds;
  int total_seconds;
  // Once, before the first body byte: the final answer's status, its Content-Type ("" when none)
  // and its Content-Length (-1 when unknown). False ends the transfer.
  bool (*on_head)(void *user, long status, const char *content_type, int64_t length);
  // Each piece of the body in order; false ends the transfer.
  bool (*on_body)(void *user, const char *data, size_t n);
  void *user;
};

// *status gets the final HTTP status when there was one (0 otherwise), *content_type its type.
plat_fetch_result plat_fetch(const plat_fetch_args &args, long *status, std::string *content_type);
const char *plat_fetch_result_name(plat_fetch_result r);
