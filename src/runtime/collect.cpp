#include "runtime/collect.hpp"

#include "util/log.hpp"

namespace runtime {

std::string collect_failure_text(std::exception_ptr e) {
  return util::log::exception_text(e, "unknown failure");
}

}  // namespace runtime
