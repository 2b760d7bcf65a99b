#pragma once
// The HTML document every host shows: dark colour scheme, the base stylesheet, the utility
// stylesheet (always in its dark variant), the page runtime and the first body. Later renders
// reach the page through the host (`Surface::present`), never as a new document.
//
// Assets: the document links the icon as "/favicon.ico" and pages refer to embedded images by
// `asset_url(name)` ("/assets/<name>"); hosts answer both from the embedded assets.
#include <string>
#include <string_view>

namespace ui {

// The base stylesheet: page background, text colour, font family and margin of the body.
std::string_view base_stylesheet();
// The page runtime script (morphdom and our delegation and transport code).
std::string_view page_runtime_script();
// The policy every page is shown under: only the embedded runtime may run (by its hash), styles
// from the page itself and inline, images from the page's own origin, no forms, base, objects or
// framing. Also in the document head; hosts that can send headers send it as one too.
const std::string& content_security_policy();
// The full document with `body` (made by the view) as its first body.
std::string page_document(std::string_view body, std::string_view title);
// The address pages use for an embedded asset, e.g. asset_url("images/logo.png").
std::string asset_url(std::string_view name);
// The embedded asset a host path names ("/favicon.ico", "/assets/<name>"), or empty.
std::string_view asset_name_for_path(std::string_view path);
// A content type for an asset name by its extension.
std::string_view content_type_for(std::string_view name);

// Replaces every "@media (prefers-color-scheme: dark)" with "@media all".
std::string force_dark(std::string_view css);

}  // namespace ui

namespace tailwind_css_forced_dark {

// The generated utility stylesheet with its dark variants always on, computed once on first use
// and kept for the life of the process.
struct Forced {
  const std::string& get() const;
  operator std::string_view() const { return get(); }
};
inline constexpr Forced FORCED{};

}  // namespace tailwind_css_forced_dark
