#include "util/settings.hpp"

#include <cstdlib>

#include "korvane/build_settings.hpp"
#include "util/text.hpp"

namespace util::settings {
namespace {

std::string setting(const char* name, const char* built_in) {
  if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return v;
  return built_in;
}

}  // namespace

std::string api_base_url() {
  return setting("KORVANE_API_BASE_URL", build_settings::KORVANE_API_BASE_URL);
}

std::vector<std::string> external_ip_urls() {
  std::vector<std::string> urls;
  for (auto& part : text::split(
           setting("KORVANE_EXTERNAL_IP_URLS", build_settings::KORVANE_EXTERNAL_IP_URLS), ',')) {
    auto t = std::string(text::trim(part));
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

}  // namespace util::settings
