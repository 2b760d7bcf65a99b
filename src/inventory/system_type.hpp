#pragma once
// The "system type" shown on the dashboard, from the machine's architecture. Display only: it is
// never reported to the service.
#include <string>
#include <string_view>

namespace inventory {

// "arm64"/"aarch64" give "ARM64-based PC", "x86_64"/"amd64" give "x64-based PC", "i686" and its
// kin "x86-based PC"; any other architecture is named in the same form ("riscv64-based PC"), and
// an empty name gives "Unknown".
std::string system_type_for_machine(std::string_view machine);

// The architecture this process runs on, as uname reports it.
std::string running_machine();

}  // namespace inventory
