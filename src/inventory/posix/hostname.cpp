#include "inventory/hostname.hpp"

#include <unistd.h>

#include "inventory/texts.hpp"
#include "util/text.hpp"

namespace inventory {

std::string host_name() {
  char buf[256] = {};  // host names are at most 255 bytes everywhere we run
  if (::gethostname(buf, sizeof buf - 1) != 0) return texts::UNKNOWN;
  std::string name(buf);
  if (!util::text::is_valid_utf8(name)) return texts::UNKNOWN;
  return name;
}

}  // namespace inventory
