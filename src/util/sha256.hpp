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

}  // namespace util
