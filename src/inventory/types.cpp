#include "inventory/types.hpp"

#include "inventory/texts.hpp"

namespace inventory {

bool is_disk_problem(const std::string& s) {
  return !(s == "OK" || s == texts::SMART_NORMAL || s == texts::UNKNOWN_ZH || s == "Verified" ||
           s == texts::SMART_NOT_SUPPORTED || s == "Not Supported");
}

}  // namespace inventory
