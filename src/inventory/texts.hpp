#pragma once
// The inventory's own placeholder texts, as the dashboard and the service expect them (the SMART
// health texts are in inventory/smart.hpp).
#include <string>

namespace inventory::texts {

// A value the system did not give (what the service shows for it).
inline const std::string UNKNOWN = "Unknown";

}  // namespace inventory::texts
