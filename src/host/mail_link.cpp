/*
 * Tests a link's prefix, then its bytes, without parsing the address.
 */
#include "host/mail_link.hpp"

#include "util/text.hpp"

namespace host {

bool is_mail_link(std::string_view uri) {
  constexpr std::string_view scheme = "mailto:";
  if (uri.size() <= scheme.size() || !util::text::istarts_with_ascii(uri, scheme)) return false;
  for (char c : uri) {
    // Where char is signed, bytes from 0x80 up would otherwise be refused as below 0x20.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

}  // namespace host
