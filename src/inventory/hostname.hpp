#pragma once
#include <string>

namespace inventory {

// This computer's host name; "Unknown" when the system gives none or it is not UTF-8.
std::string host_name();

}  // namespace inventory
