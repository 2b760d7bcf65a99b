#pragma once
// Incremental SHA-256 (FIPS 180-4) with a lower-case hexadecimal digest.
#include <memory>
#include <string>
#include <string_view>

namespace util {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, size_t size);
  void update(std::string_view s) { update(s.data(), s.size()); }
  std::string hex_digest();  // finishes the digest

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string sha256_hex(std::string_view data);
// The digest in standard base64 with padding (as a Content-Security-Policy hash source wants it).
std::string sha256_base64(std::string_view data);

// HMAC-SHA-256 (RFC 2104) of `data` under `key`, lower-case hexadecimal.
std::string hmac_sha256_hex(std::string_view key, std::string_view data);
// `bytes` random bytes from the system's generator, lower-case hexadecimal; empty when it fails.
std::string random_hex(size_t bytes);
// Whether two secrets are equal, in a time that does not tell where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace util
