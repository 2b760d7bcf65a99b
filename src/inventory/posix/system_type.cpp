#include "inventory/system_type.hpp"

#include <sys/utsname.h>

namespace inventory {

std::string system_type_for_machine(std::string_view machine) {
  if (machine == "arm64" || machine == "aarch64" || machine == "arm64e") return "ARM64-based PC";
  if (machine == "x86_64" || machine == "amd64" || machine == "x86_64h") return "x64-based PC";
  // i386, i486, i586, i686: the 32-bit x86 family.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "x86-based PC";
  if (machine.empty()) return "Unknown";
  return std::string(machine) + "-based PC";
}

std::string running_machine() {
  struct utsname u {};
  if (::uname(&u) != 0) return {};
  return u.machine;
}

}  // namespace inventory
