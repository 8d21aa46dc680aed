// The sign-in's loopback callback: one listener on 127.0.0.1 that takes the session token from the
// user's browser. A token is taken only from this user's own browser (the peer's socket belongs to
// this user), addressed to this listener by name (no rebinding of another host onto it), carrying
// the nonce this sign-in sent out as `state`; anything else gets the 404 answer and the wait goes on.
#include "kit/files/wick_cloud.h"
#include "platform/plat_tcp.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char k_page[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quillmar</title></head>"
    "<body style=\"background:#0e0f12;color:#e6ebef;font-family:monospace;padding:40px\">"
    "<div style=\"color:#4fc3f7\">QUILLMAR</div><div>SIGNED IN</div>"
    "<div style=\"opacity:0.5\">BACK TO THE APP</div>"
    "<script>var h=location.hash.slice(1),q=location.search;"
    "if(h.indexOf('ckWebAuthToken=')>=0&&q.indexOf('ckWebAuthToken=')<0){"
    "var x=new XMLHttpRequest();x.open('GET','/ck?'+h);x.send();}</script></body></html>";

const char k_not_found[] = "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of name= in the request target (query or relayed fragment): up to "&", a line break,
// a space or "#", at most cap_raw bytes, then %XX and "+" decoded.
std::string param(const std::string &target, const char *name, size_t cap_raw) {
  std::string key = std::string(name) + "=";
  size_t at = 0;
  while ((at = target.find(key, at)) != std::string::npos) {
    if (at == 0 || target[at - 1] == '?' || target[at - 1] == '&' || target[at - 1] == '#') break;
    at += key.size();
  }
  if (at == std::string::npos) return "";
  size_t from = at + key.size(), to = from;
  while (to < target.size() && to - from < cap_raw && !std::strchr("&\r\n #", target[to])) to++;
  std::string out;
  for (size_t i = from; i < to; i++) {
    char c = target[i];
    if (c == '%' && i + 2 < to && hex_value(target[i + 1]) >= 0 && hex_value(target[i + 2]) >= 0) {
      out += (char)(hex_value(target[i + 1]) * 16 + hex_value(target[i + 2]));
      i += 2;
    } else {
      out += c == '+' ? ' ' : c;
    }
  }
  return out;
}

// The value of one header (case-insensitive name), trimmed; empty when absent.
std::string header(const std::string &req, const char *name) {
  size_t n = std::strlen(name);
  size_t line = req.find("\r\n");
  while (line != std::string::npos) {
    size_t start = line + 2, end = req.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    if (end - start > n && strncasecmp(req.c_str() + start, name, n) == 0 && req[start + n] == ':') {
      size_t v = start + n + 1;
      while (v < end && req[v] == ' ') v++;
      return req.substr(v, end - v);
    }
    line = end;
  }
  return "";
}

bool same_text(const std::string &a, const char *b) { return a == b; }

}  // namespace

wick_cloud_callback wick_cloud_read_callback(const char *request, size_t len, const char *nonce, int port) {
  wick_cloud_callback r{};
  std::string req(request, len);
  bool ours = req.rfind("GET /ck", 0) == 0 || req.rfind("GET /?", 0) == 0 || req.rfind("GET / ", 0) == 0;
  if (!ours) return r;
  // Addressed to this listener by its own name: a page that rebinds its host name onto the loopback
  // address sends its own Host and is refused.
  std::string host = header(req, "Host");
  std::string p = std::to_string(port);
  if (!same_text(host, ("127.0.0.1:" + p).c_str()) && !same_text(host, ("localhost:" + p).c_str())) return r;
  std::string origin = header(req, "Origin");
  if (!origin.empty() && origin != "http://127.0.0.1:" + p && origin != "http://localhost:" + p) return r;
  r.answer_page = true;
  size_t sp = req.find(' ', 4);
  std::string target = req.substr(4, sp == std::string::npos ? std::string::npos : sp - 4);
  std::string token = param(target, "ckWebAuthToken", 1399);
  std::string state = param(target, "state", 200);
  if (token.empty() || !nonce || !*nonce || state != nonce) return r;
  std::snprintf(r.token, sizeof r.token, "%s", token.c_str());
  r.token_found = r.token[0] != 0;
  return r;
}

// Waits for the browser's callback until a token with the right state arrives or cancel is set.
bool wick_cloud_wait_callback(wick_cloud *c, char *token, size_t cap) {
  while (!c->cancel.load()) {
    int listener = c->callback_socket.load();
    if (listener < 0) return false;
    if (plat_tcp_wait(&listener, nullptr, 1, 0.25) <= 0) continue;
    int s = plat_tcp_accept(listener);
    if (s < 0) continue;
    char buf[4096];
    long n = 0;
    // One read of the request, waiting for it a little: browsers connect before they send.
    for (int i = 0; i < 20 && !c->cancel.load(); i++) {
      if (plat_tcp_wait(&s, nullptr, 1, 0.25) <= 0) continue;
      n = plat_tcp_recv(s, buf, sizeof buf - 1);
      break;
    }
    wick_cloud_callback cb{};
    // Only this user's own browser may hand the session over.
    if (n > 0 && plat_tcp_peer_same_user(s)) cb = wick_cloud_read_callback(buf, (size_t)n, c->nonce, c->callback_port);
    std::string answer;
    if (cb.answer_page) {
      char head[160];
      std::snprintf(head, sizeof head,
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                    "Content-Length: %zu\r\n\r\n", sizeof k_page - 1);
      answer = std::string(head) + k_page;
    } else {
      answer = k_not_found;
    }
    size_t sent = 0;
    for (int i = 0; i < 40 && sent < answer.size(); i++) {
      long w = plat_tcp_send(s, answer.data() + sent, answer.size() - sent);
      if (w < 0) break;
      if (w == 0) {
        bool want = true;
        plat_tcp_wait(&s, &want, 1, 0.05);
      }
      sent += (size_t)(w > 0 ? w : 0);
    }
    plat_tcp_shutdown_write(s);
    plat_tcp_close(s);
    if (cb.token_found) {
      std::snprintf(token, cap, "%s", cb.token);
      explicit_bzero(cb.token, sizeof cb.token);
      return true;
    }
  }
  return false;
}
