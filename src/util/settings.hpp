#pragma once
// Build settings with their run-time overrides: an environment variable of the same name wins.
#include <string>
#include <vector>

namespace util::settings {

std::string api_base_url();                   // KORVANE_API_BASE_URL
std::vector<std::string> external_ip_urls();  // KORVANE_EXTERNAL_IP_URLS, comma-separated
std::string company_name_en();                // KORVANE_COMPANY_NAME_EN
std::string footer_text();                    // KORVANE_FOOTER_TEXT
std::string support_email();                  // KORVANE_SUPPORT_EMAIL
std::string platform_key();                   // "macos", "linux" or "windows", fixed by the build
std::string mqtt_tls();                       // KORVANE_MQTT_TLS: "port" or "required"

}  // namespace util::settings
