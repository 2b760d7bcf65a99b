#include "inventory/types.hpp"

#include "inventory/smart.hpp"

namespace inventory {

bool is_disk_problem(const std::string& s) {
  return !(s == smart::TOOL_OK || s == smart::NORMAL || s == smart::UNKNOWN ||
           s == smart::TOOL_VERIFIED || s == smart::NOT_SUPPORTED ||
           s == smart::TOOL_NOT_SUPPORTED);
}

}  // namespace inventory
