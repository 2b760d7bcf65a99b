#include "ui/document.hpp"

#include <mutex>

#include "assets.hpp"
#include "ui/node.hpp"
#include "util/sha256.hpp"
#include "util/text.hpp"

namespace ui {

namespace {

constexpr std::string_view kBaseStylesheet =
    "body{background:#0f1116;color:#ffffff;"
    "font-family:'Segoe UI', Tahoma, Geneva, Verdana, sans-serif;margin:0;}";

// Inline script and style text must not close its own element early.
std::string inline_safe(std::string_view text, std::string_view closing) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    auto pos = text.find(closing, start);
    if (pos == std::string_view::npos) break;
    out.append(text.substr(start, pos - start));
    out += "<\\/";
    start = pos + 2;
  }
  out.append(text.substr(start));
  return out;
}

const std::string& inline_runtime() {
  static const std::string script =
      inline_safe(assets::get_text("scripts/page-runtime.js"), "</script");
  return script;
}

}  // namespace

std::string_view base_stylesheet() {
  return kBaseStylesheet;
}

const std::string& content_security_policy() {
  // Nothing runs but the embedded runtime (by its hash): no other inline script, no eval, no
  // framing, no forms, no plugins, no base; data only from this page's own origin.
  static const std::string policy =
      "default-src 'none'; script-src 'sha256-" + util::sha256_base64(inline_runtime()) +
      "'; style-src 'self' 'unsafe-inline'; img-src 'self'; connect-src 'self'; "
      "form-action 'none'; base-uri 'none'; object-src 'none'; frame-src 'none'; "
      "frame-ancestors 'none'";
  return policy;
}

std::string_view page_runtime_script() {
  return assets::get_text("scripts/page-runtime.js");
}

std::string force_dark(std::string_view css) {
  constexpr std::string_view from = "@media (prefers-color-scheme: dark)";
  constexpr std::string_view to = "@media all";
  std::string out;
  out.reserve(css.size());
  std::size_t start = 0;
  while (true) {
    auto pos = css.find(from, start);
    if (pos == std::string_view::npos) break;
    out.append(css.substr(start, pos - start));
    out.append(to);
    start = pos + from.size();
  }
  out.append(css.substr(start));
  return out;
}

std::string page_document(std::string_view body, std::string_view title) {
  const std::string& utility = tailwind_css_forced_dark::FORCED.get();
  const std::string& runtime = inline_runtime();
  std::string out;
  out.reserve(utility.size() + runtime.size() + body.size() + 1024);
  out += "<!DOCTYPE html>\n<html lang=\"zh-Hant\">\n<head>\n<meta charset=\"utf-8\">\n";
  // In a meta element the browser ignores frame-ancestors; the hosts also send the policy as a
  // header where they can.
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  append_escaped_attr(out, content_security_policy());
  out += "\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  append_escaped_attr(out, title);
  out += "</title>\n<link rel=\"icon\" href=\"/favicon.ico\">\n";
  out += "<meta name=\"color-scheme\" content=\"dark\">\n<style>";
  out += kBaseStylesheet;
  out += "</style>\n<style>";
  out += utility;
  out += "</style>\n</head>\n<body>\n<div id=\"korvane-root\">";
  out += body;
  out += "</div>\n<script>";
  out += runtime;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

std::string asset_url(std::string_view name) {
  return "/assets/" + std::string(name);
}

std::string_view asset_name_for_path(std::string_view path) {
  if (auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
  if (path == "/favicon.ico") return "icons/favicon.ico";
  constexpr std::string_view prefix = "/assets/";
  if (path.substr(0, prefix.size()) != prefix) return {};
  std::string_view name = path.substr(prefix.size());
  // Names come from the embedded table only, so nothing here can reach the file system; the
  // check just keeps odd names out.
  if (name.empty() || name.find("..") != std::string_view::npos) return {};
  for (std::string_view known : assets::names())
    if (known == name) return known;
  return {};
}

std::string_view content_type_for(std::string_view name) {
  if (util::text::ends_with(name, ".png")) return "image/png";
  if (util::text::ends_with(name, ".ico")) return "image/x-icon";
  if (util::text::ends_with(name, ".svg")) return "image/svg+xml";
  if (util::text::ends_with(name, ".jpg") || util::text::ends_with(name, ".jpeg"))
    return "image/jpeg";
  if (util::text::ends_with(name, ".css")) return "text/css; charset=utf-8";
  if (util::text::ends_with(name, ".js")) return "text/javascript; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace ui

namespace tailwind_css_forced_dark {

const std::string& Forced::get() const {
  static const std::string forced = ui::force_dark(assets::get_text("styles/app.css"));
  return forced;
}

}  // namespace tailwind_css_forced_dark
