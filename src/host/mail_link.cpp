#include "host/mail_link.hpp"

#include <cctype>

namespace host {

bool is_mail_link(std::string_view uri) {
  constexpr std::string_view scheme = "mailto:";
  if (uri.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return false;
  for (char c : uri) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

}  // namespace host
