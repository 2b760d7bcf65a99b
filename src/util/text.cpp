/*
 * Trims, splits, validates, escapes, compares and formats text, mostly byte by byte. The UTF-8
 * check walks a string by asking for the length of the sequence at each position, and case folding
 * relies on that check before it hands text to utf8proc. Trimming returns a view into the caller's
 * storage, which must outlive it, while the splitting helpers return owned copies.
 */
#include "util/text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <utf8proc.h>

namespace util::text {

static bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Empty pieces are kept, so there is one piece more than there are separators: "a,,b" gives "a",
// "" and "b", and empty input gives one empty piece.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    out.emplace_back(
        s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return out;
}

std::vector<std::string> split_whitespace(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !is_space(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

// Requires i < s.size(), since the first byte is read unchecked. The lead byte fixes the length
// and may narrow the range of the second byte; later bytes need only be 80 to BF. For E2 82 41 the
// first two bytes pass and 41 fails, so the result is 0 with `bad` at 2.
size_t utf8_sequence_length(std::string_view s, size_t i, size_t* bad) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (bad) *bad = 1;
  if (c < 0x80) return 1;
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  }
  if (len == 0) return 0;
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    const auto cc = static_cast<unsigned char>(s[i + k]);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (cc < min || cc > max) return 0;
    if (bad) *bad = k + 1;
  }
  return len;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty pattern is found at every position, so the loop below would not end.
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Continues after the inserted text, so replacing "a" with "aa" does not match its own output
    // again.
    pos += to.size();
  }
  return s;
}

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string to_lower_ascii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string fold_case(std::string_view text) {
  // ASCII alone (most names and every version) needs no table: the common case stays a byte loop.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && is_valid_utf8(text)) {
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &folded, UTF8PROC_CASEFOLD);
    // utf8proc allocates the result with malloc, so it is released with free on either way out,
    // including when the mapping fails and the ASCII loop below takes over.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(folded, &std::free);
    if (n >= 0 && folded)
      return std::string(reinterpret_cast<const char*>(folded), static_cast<size_t>(n));
  }
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool istarts_with_ascii(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals_ascii(s.substr(0, prefix.size()), prefix);
}
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string fixed(double value, int decimals) {
  // Whole numbers only: floating-point std::to_chars is missing from the C++ library of the
  // older macOS releases the client runs on, and printf follows the process locale.
  decimals = std::clamp(decimals, 0, 15);
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Rounded to nearest, ties to even, on the exact value: the product is rounded to a double,
  // so when it lands on a half its exact remainder (fma) says which way the true value lies.
  const double product = std::fabs(value) * scale;
  // For 0.15 with one decimal the product rounds to exactly 1.5, but the stored double is slightly
  // below 0.15, so the remainder is negative and the result is 0.1, not 0.2. For 1.25 the
  // remainder is 0, a true tie, and the even 12 gives 1.2.
  const double remainder = std::fma(std::fabs(value), scale, -product);
  double scaled = std::nearbyint(product);
  if (product - std::floor(product) == 0.5 && remainder != 0)
    scaled = remainder > 0 ? std::ceil(product) : std::floor(product);
  // Written as a negated comparison so that NaN, which fails every ordered comparison, is caught
  // too. The bound also keeps the cast below within 64 bits.
  if (!(scaled < 1e19)) return "0";  // not finite, or beyond what the client ever shows
  const auto units = static_cast<unsigned long long>(scaled);
  std::string digits = std::to_string(units);
  // Leaves at least one digit before the full stop: 0.05 with two decimals is 5 units, padded to
  // 005 and cut into 0.05.
  if (digits.size() <= static_cast<size_t>(decimals))
    digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
  std::string out = std::signbit(value) ? "-" : "";
  out.append(digits, 0, digits.size() - decimals);
  if (decimals > 0) out.append(".").append(digits, digits.size() - decimals);
  return out;
}

}  // namespace util::text
