/*
 * Answers questions about paths from their text alone, without looking at the disk, and turns an
 * absolute path into a file URI. Splitting trims trailing slashes first, so "/a/b/" and "/a/b"
 * have the same parent and name. The equality and ancestor tests share one byte comparison, which
 * follows a case rule held in an atomic for the whole process.
 */
#include "platform/plat_paths.h"

#include <cctype>
#include <cstring>

#include <atomic>

static std::atomic<int> g_case_rule{PLAT_CASE_EXACT};

void plat_path_set_case_rule(plat_case_rule rule) { g_case_rule.store(rule); }
plat_case_rule plat_path_case_rule(void) { return (plat_case_rule)g_case_rule.load(); }

std::string plat_family_dir(void) { return plat_join(plat_roaming_dir(), "Quillmar"); }

bool plat_path_is_root(const std::string &path) {
  return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

std::string plat_path_trim(const std::string &path) {
  if (plat_path_is_root(path)) return "/";
  size_t end = path.find_last_not_of('/');
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

bool plat_path_parent(const std::string &path, std::string *out) {
  std::string p = plat_path_trim(path);
  if (p.empty() || p == "/") return false;
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return false;
  // Steps back over a run of slashes: in "/a//b" the last slash is at 3 and keep lands on 1,
  // giving "/a". For "/a" nothing precedes the slash, so the parent is the root.
  size_t keep = p.find_last_not_of('/', slash);
  *out = keep == std::string::npos ? std::string("/") : p.substr(0, keep + 1);
  return true;
}

std::string plat_path_name(const std::string &path) {
  std::string p = plat_path_trim(path);
  if (p == "/") return std::string();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

static bool same_byte(char a, char b, bool fold) {
  if (a == b) return true;
  if (!fold) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; };
  return lower(a) == lower(b);
}

static bool equal_n(const std::string &a, const std::string &b, size_t n) {
  // Read once, so a rule changed by another thread cannot split one comparison between two rules.
  bool fold = plat_path_case_rule() == PLAT_CASE_FOLD_ASCII;
  for (size_t i = 0; i < n; ++i)
    if (!same_byte(a[i], b[i], fold)) return false;
  return true;
}

bool plat_path_equal(const std::string &a, const std::string &b) {
  return a.size() == b.size() && equal_n(a, b, a.size());
}

bool plat_path_is_under(const std::string &folder, const std::string &path) {
  if (folder.empty()) return false;
  std::string f = plat_path_trim(folder);
  if (f == "/") return path.size() > 1 && path[0] == '/' && path.find_first_not_of('/') != std::string::npos;
  if (path.size() <= f.size() + 1 || path[f.size()] != '/') return false;
  // Only slashes after the folder, as in "/a//", still name the folder itself.
  if (path.find_first_not_of('/', f.size()) == std::string::npos) return false;
  return equal_n(f, path, f.size());
}

bool plat_path_fits_line(const std::string &path) {
  if (path.empty() || path.size() > plat_path_max) return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

std::string plat_file_uri(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  if (path.empty() || path[0] != '/') return "";
  std::string out = "file://";
  // Unsigned, so that byte 0xC3 splits into 12 and 3 and comes out as %C3 instead of giving a
  // negative index.
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-.:_~", c)) {
      out += (char)c;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
