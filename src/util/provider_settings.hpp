#pragma once
// The provider's contact details on the device information page: build settings with their
// run-time overrides (an environment variable of the same name wins), like those in settings.hpp.
#include <string>

namespace util::settings {

std::string provider_address();   // KORVANE_PROVIDER_ADDRESS
std::string provider_phone();     // KORVANE_PROVIDER_PHONE
std::string provider_fax();       // KORVANE_PROVIDER_FAX
std::string provider_website();   // KORVANE_PROVIDER_WEBSITE
std::string provider_line_id();   // KORVANE_PROVIDER_LINE_ID
std::string provider_qr_image();  // KORVANE_PROVIDER_QR_IMAGE, an embedded asset name

}  // namespace util::settings
