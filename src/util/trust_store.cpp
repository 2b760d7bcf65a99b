#include "util/trust_store.hpp"

#include <cstdlib>

namespace util::tls {

std::optional<std::string> ca_file_for(std::string_view platform) {
  if (platform != "macos") return std::nullopt;
  const char* chosen = std::getenv("SSL_CERT_FILE");
  if (chosen != nullptr && *chosen != '\0') return std::string(chosen);
  return std::string(MACOS_SYSTEM_CA_FILE);
}

}  // namespace util::tls
