#include "util/settings.hpp"
#include "util/provider_settings.hpp"

#include <cstdlib>

#include "korvane/build_settings.hpp"
#include "util/text.hpp"

namespace util::settings {
namespace {

// An empty variable gives the built-in value, so an override cannot blank a text. The result is a
// copy, because a later change to the environment may invalidate the pointer from `getenv`.
std::string setting(const char* name, const char* built_in) {
  if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return v;
  return built_in;
}

}  // namespace

std::string api_base_url() {
  return setting("KORVANE_API_BASE_URL", build_settings::KORVANE_API_BASE_URL);
}

// The variable replaces the whole built-in list rather than adding to it.
std::vector<std::string> external_ip_urls() {
  std::vector<std::string> urls;
  for (auto& part : text::split(
           setting("KORVANE_EXTERNAL_IP_URLS", build_settings::KORVANE_EXTERNAL_IP_URLS), ',')) {
    auto t = std::string(text::trim(part));
    // A blank part, as a trailing comma may leave, is dropped; the list can therefore come out
    // empty.
    if (!t.empty()) urls.push_back(std::move(t));
  }
  return urls;
}

std::string company_name_en() {
  return setting("KORVANE_COMPANY_NAME_EN", build_settings::KORVANE_COMPANY_NAME_EN);
}
std::string footer_text() {
  return setting("KORVANE_FOOTER_TEXT", build_settings::KORVANE_FOOTER_TEXT);
}
std::string support_email() {
  return setting("KORVANE_SUPPORT_EMAIL", build_settings::KORVANE_SUPPORT_EMAIL);
}
std::string platform_key() {
  return build_settings::PLATFORM_KEY;
}
std::string mqtt_tls() {
  return setting("KORVANE_MQTT_TLS", build_settings::KORVANE_MQTT_TLS);
}

std::string provider_address() {
  return setting("KORVANE_PROVIDER_ADDRESS", build_settings::KORVANE_PROVIDER_ADDRESS);
}
std::string provider_phone() {
  return setting("KORVANE_PROVIDER_PHONE", build_settings::KORVANE_PROVIDER_PHONE);
}
std::string provider_fax() {
  return setting("KORVANE_PROVIDER_FAX", build_settings::KORVANE_PROVIDER_FAX);
}
std::string provider_website() {
  return setting("KORVANE_PROVIDER_WEBSITE", build_settings::KORVANE_PROVIDER_WEBSITE);
}
std::string provider_line_id() {
  return setting("KORVANE_PROVIDER_LINE_ID", build_settings::KORVANE_PROVIDER_LINE_ID);
}
std::string provider_qr_image() {
  return setting("KORVANE_PROVIDER_QR_IMAGE", build_settings::KORVANE_PROVIDER_QR_IMAGE);
}

}  // namespace util::settings
