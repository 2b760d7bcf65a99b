# Build settings. Each one can be overridden at run time by the environment variable of the
# same name (see src/util/settings.hpp).
set(KORVANE_API_BASE_URL "https://service.korvane.example" CACHE STRING "The service's HTTPS origin")
set(KORVANE_EXTERNAL_IP_URLS "https://api.ipify.org,https://ipv4.icanhazip.com,https://ifconfig.me/ip"
    CACHE STRING "Three what-is-my-IP services, comma-separated, asked in turn")
set(KORVANE_COMPANY_NAME_EN "Korvane Information Services" CACHE STRING "Provider's English company name")
set(KORVANE_FOOTER_TEXT "© 2026 Korvane Information Services" CACHE STRING "Provider's footer line")
set(KORVANE_SUPPORT_EMAIL "support@korvane.example" CACHE STRING "Provider's support e-mail")

# The provider's contact details on the device information page.
set(KORVANE_PROVIDER_ADDRESS "100 Example Road, Example City" CACHE STRING "Provider's street address")
set(KORVANE_PROVIDER_PHONE "+1-555-0100" CACHE STRING "Provider's telephone number")
set(KORVANE_PROVIDER_FAX "+1-555-0101" CACHE STRING "Provider's fax number")
set(KORVANE_PROVIDER_WEBSITE "https://www.korvane.example" CACHE STRING "Provider's web site")
set(KORVANE_PROVIDER_LINE_ID "@korvane-example" CACHE STRING "Provider's messenger account")
set(KORVANE_PROVIDER_QR_IMAGE "images/provider_qr.png"
    CACHE STRING "Messenger QR-code picture: an embedded asset name under assets/")

# The push connection: "port" runs TLS on port 8883 and plain TCP on any other port the service
# names (a broker that speaks plain TCP only); "required" runs TLS to every broker and never a
# plain connection. README, Settings, says which to choose.
set(KORVANE_MQTT_TLS "port" CACHE STRING "Push connection TLS: port (TLS on 8883 only) or required")
set_property(CACHE KORVANE_MQTT_TLS PROPERTY STRINGS port required)
if(NOT KORVANE_MQTT_TLS MATCHES "^(port|required)$")
  message(FATAL_ERROR "KORVANE_MQTT_TLS is \"${KORVANE_MQTT_TLS}\": use port or required")
endif()

if(APPLE)
  set(KORVANE_PLATFORM_KEY "macos")
elseif(WIN32)
  set(KORVANE_PLATFORM_KEY "windows")
else()
  set(KORVANE_PLATFORM_KEY "linux")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/korvane/build_settings.hpp @ONLY)
