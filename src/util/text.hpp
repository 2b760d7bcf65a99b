#pragma once
// Small text helpers shared by every module.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace util::text {

std::string_view trim(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
// Splits at runs of ASCII white space, dropping empty pieces.
std::vector<std::string> split_whitespace(std::string_view s);
bool is_valid_utf8(std::string_view s);
// The length of the well-formed UTF-8 sequence at `s[i]` (1 for ASCII; no overlong form,
// surrogate or value past U+10FFFF), or 0 when none starts there. Then `bad`, when given, is how
// many bytes one U+FFFD stands for: the longest start that could still have been valid, at
// least 1.
size_t utf8_sequence_length(std::string_view s, size_t i, size_t* bad = nullptr);
std::string replace_all(std::string s, std::string_view from, std::string_view to);
std::string to_lower_ascii(std::string s);
// Unicode case folding for matching without regard to case, in every script (full-width Latin,
// Greek, Cyrillic, Armenian, Cherokee...): fold both sides, then compare or search. Full folding,
// so a folded text may be longer ("ß" and "SS" both fold to "ss"). Text that is not UTF-8 has
// only its ASCII letters folded.
std::string fold_case(std::string_view text);
// `text` with & < > " ' written as XML entities (property lists, notification markup).
std::string escape_xml(std::string_view text);
// Equal ignoring ASCII case (header names, cookie attributes).
bool iequals_ascii(std::string_view a, std::string_view b);
bool starts_with(std::string_view s, std::string_view prefix);
// `prefix` ignoring ASCII case (URL schemes).
bool istarts_with_ascii(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
// `value` with exactly `decimals` digits after a full stop, rounded; the same in every locale (the
// window toolkit sets the process locale, and printf would then write "16,0").
std::string fixed(double value, int decimals);

// `text` as a decimal number of type T when it is one whole, nothing before or after it; none
// for an empty text, a sign T cannot hold or a value out of T's range.
// Integers only: Apple's library for macOS 11 has no floating-point from_chars.
template <class T>
std::optional<T> whole_number(std::string_view text) {
  static_assert(std::is_integral_v<T>, "whole_number reads integers");
  T parsed{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return parsed;
}

}  // namespace util::text
