/*
 * Computes SHA-256 through OpenSSL's EVP interface, either streaming a file block by block or
 * hashing a buffer in one call. Both routes finish in to_hex, so their results can be compared as
 * strings.
 */
#include "platform/plat_sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

static std::string to_hex(const unsigned char *digest, unsigned len) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

bool plat_sha256_file(const std::string &path, std::string *hex) {
  hex->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  // Reading in blocks of 1 MiB (1 << 20 bytes) keeps memory use constant whatever the file's size.
  std::vector<unsigned char> block(1u << 20);
  while (ok) {
    ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // End of file leaves ok true and goes on to the final digest; a read error has just cleared
    // it.
    if (n <= 0) break;
    ok = EVP_DigestUpdate(ctx.get(), block.data(), (size_t)n) == 1;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return false;
  *hex = to_hex(digest, len);
  return true;
}

std::string plat_sha256_bytes(const void *data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_Digest(data, size, digest, &len, EVP_sha256(), nullptr) != 1) return "";
  return to_hex(digest, len);
}
