#include "http/json_body.hpp"

#include <cstdint>

#include "util/text.hpp"

namespace http {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `i`, or -1.
long escape_unit(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long v = 0;
  for (size_t k = 2; k < 6; ++k) {
    int h = hex_value(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

bool is_high_surrogate(long u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(long u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::string json_body_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_string = false;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      size_t bad = 1;
      if (size_t len = util::text::utf8_sequence_length(s, i, &bad); len > 0) {
        out.append(s.substr(i, len));
        i += len;
      } else {
        out.append(REPLACEMENT);
        i += bad;
      }
      continue;
    }
    if (!in_string) {
      if (c == '"') in_string = true;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    const long unit = escape_unit(s, i);
    if (unit >= 0) {
      if (is_high_surrogate(unit) && is_low_surrogate(escape_unit(s, i + 6))) {
        out.append(s.substr(i, 12));
        i += 12;
      } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
        out.append("\\uFFFD");
        i += 6;
      } else {
        out.append(s.substr(i, 6));
        i += 6;
      }
      continue;
    }
    // Any other escape: the backslash and the character it escapes (an escaped quote does not
    // end the string). A bad escape is the reader's to refuse.
    out.push_back(c);
    ++i;
    if (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(s[i]);
      ++i;
    }
  }
  return out;
}

std::string json_syntax_error(std::string_view reader_text) {
  std::string out = "the reply is not valid JSON";
  // The reader says "... at line L, column C: ..."; only that position is kept.
  const auto at = reader_text.find("line ");
  if (at == std::string_view::npos) return out;
  auto position = reader_text.substr(at);
  position = position.substr(0, position.find(':'));
  for (char ch : position)
    if (!(ch == ' ' || ch == ',' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')))
      return out;
  return out + " (" + std::string(position) + ")";
}

}  // namespace http
