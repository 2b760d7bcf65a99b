#include "inventory/lines.hpp"

#include <cstdint>

#include "util/text.hpp"

namespace inventory::lines {

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

std::optional<std::string_view> first_containing(std::string_view text, std::string_view needle) {
  for (auto line : split(text)) {
    if (line.find(needle) != std::string_view::npos) return line;
  }
  return std::nullopt;
}

std::optional<std::string> value(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(colon + 1);
  rest = rest.substr(0, rest.find(':'));
  return std::string(util::text::trim(rest));
}

std::optional<std::string> quoted_value(std::string_view line) {
  auto pieces = util::text::split(line, '"');
  if (pieces.size() < 4) return std::nullopt;
  return pieces[3];
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
      len = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, min = 0x10000;
    // Take the longest prefix that could still be valid; replace it with one U+FFFD.
    size_t k = 1;
    uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len != 0;
    while (ok && k < len) {
      if (i + k >= s.size()) {
        ok = false;
        break;
      }
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
      ++k;
      // Reject overlongs, surrogates and values past U+10FFFF as soon as they show.
      if (k == 2 && len == 3 && ((c == 0xE0 && cc < 0xA0) || (c == 0xED && cc > 0x9F))) ok = false;
      if (k == 2 && len == 4 && ((c == 0xF0 && cc < 0x90) || (c == 0xF4 && cc > 0x8F))) ok = false;
      if (!ok) {
        k = 1;
        break;
      }
    }
    if (ok && cp >= min) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += k;
    }
  }
  return out;
}

}  // namespace inventory::lines
