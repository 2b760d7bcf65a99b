#pragma once
// Whether a host name names this computer, for the rules that let plain (unencrypted) traffic go
// only to it.
#include <string_view>

namespace util {

// "localhost", 127.0.0.0/8 as a dotted quad, or ::1 (bare or in brackets, as in an address).
// Anything else, 127.0.0.1.example included, would go to the resolver as a name, and a name may
// resolve anywhere.
bool is_loopback_host(std::string_view host);

}  // namespace util
