#pragma once
// Reading tool output: lines split at line feeds with a trailing carriage return dropped; the
// first matching line decides.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inventory::lines {

std::vector<std::string_view> split(std::string_view text);
std::optional<std::string_view> first_containing(std::string_view text, std::string_view needle);
// The text after the first colon up to the next one, trimmed; none when the line has no colon.
std::optional<std::string> value(std::string_view line);
// The fourth piece of the line split at double quotes (the quoted value of `"Key" = "Value"`).
std::optional<std::string> quoted_value(std::string_view line);
// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace inventory::lines
