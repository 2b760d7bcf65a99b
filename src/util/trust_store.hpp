#pragma once
// Which certificate authorities the client's TLS connections (service calls, push) trust.
//
// The TLS libraries look for them where their own build put them: Homebrew's or the build
// machine's OpenSSL folder, which a customer's Mac does not have. macOS itself keeps the
// system's roots as one PEM file at /etc/ssl/cert.pem on every installation, so there that file
// is named explicitly. Elsewhere the libraries' defaults are the distribution's store already.
#include <optional>
#include <string>
#include <string_view>

#include "util/settings.hpp"

namespace util::tls {

// The file of trusted authorities to hand the TLS libraries, none: their own default. On macOS
// SSL_CERT_FILE, when set, names another file (as OpenSSL itself reads it); otherwise the
// system's file.
std::optional<std::string> ca_file_for(std::string_view platform = settings::platform_key());

inline constexpr const char* MACOS_SYSTEM_CA_FILE = "/etc/ssl/cert.pem";

}  // namespace util::tls
