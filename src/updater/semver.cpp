#include "updater/semver.hpp"

#include <algorithm>

#include "util/hex.hpp"

namespace updater {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

std::string describe(char c) {
  if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
    auto u = static_cast<unsigned char>(c);
    return "byte 0x" + util::hex_of(&u, 1);
  }
  return std::string("character '") + c + "'";
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  tl::expected<SemVer, std::string> run() {
    if (s_.empty()) return fail("empty string, expected a semver version");
    SemVer v;
    auto major = number("major");
    if (!major) return tl::unexpected(major.error());
    v.major = *major;
    if (auto e = expect('.', "major"); !e) return tl::unexpected(e.error());
    auto minor = number("minor");
    if (!minor) return tl::unexpected(minor.error());
    v.minor = *minor;
    if (auto e = expect('.', "minor"); !e) return tl::unexpected(e.error());
    auto patch = number("patch");
    if (!patch) return tl::unexpected(patch.error());
    v.patch = *patch;
    if (at_end()) return v;
    if (peek() == '-') {
      ++pos_;
      auto pre = identifiers("pre-release", true);
      if (!pre) return tl::unexpected(pre.error());
      v.pre = std::move(*pre);
    }
    if (!at_end() && peek() == '+') {
      ++pos_;
      auto build = identifiers("build metadata", false);
      if (!build) return tl::unexpected(build.error());
      v.build = std::move(*build);
    }
    if (!at_end()) return fail("unexpected " + describe(peek()) + " after patch version number");
    return v;
  }

 private:
  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }
  tl::unexpected<std::string> fail(std::string msg) const { return tl::unexpected(std::move(msg)); }

  tl::expected<void, std::string> expect(char c, std::string_view after) {
    if (at_end())
      return fail("unexpected end of input while parsing " + std::string(after) +
                  " version number");
    if (peek() != c)
      return fail("unexpected " + describe(peek()) + " after " + std::string(after) +
                  " version number, expected '.'");
    ++pos_;
    return {};
  }

  tl::expected<uint64_t, std::string> number(std::string_view which) {
    if (at_end())
      return fail("unexpected end of input while parsing " + std::string(which) +
                  " version number");
    if (!is_digit(peek()))
      return fail("unexpected " + describe(peek()) + " while parsing " + std::string(which) +
                  " version number");
    size_t start = pos_;
    while (!at_end() && is_digit(peek())) ++pos_;
    std::string_view digits = s_.substr(start, pos_ - start);
    if (digits.size() > 1 && digits.front() == '0')
      return fail("invalid leading zero in " + std::string(which) + " version number");
    uint64_t value = 0;
    for (char c : digits) {
      uint64_t d = static_cast<uint64_t>(c - '0');
      if (value > (UINT64_MAX - d) / 10)
        return fail("value of " + std::string(which) + " version number exceeds u64::MAX");
      value = value * 10 + d;
    }
    return value;
  }

  // Dot-separated identifiers up to '+' (for the pre-release) or the end.
  tl::expected<std::vector<std::string>, std::string> identifiers(std::string_view what,
                                                                  bool pre_release) {
    std::vector<std::string> out;
    for (;;) {
      size_t start = pos_;
      while (!at_end() && is_ident_char(peek())) ++pos_;
      std::string_view id = s_.substr(start, pos_ - start);
      if (id.empty()) {
        if (at_end()) return fail("empty identifier segment in " + std::string(what));
        if (peek() == '.' || (pre_release && peek() == '+'))
          return fail("empty identifier segment in " + std::string(what));
        return fail("unexpected " + describe(peek()) + " in " + std::string(what));
      }
      if (pre_release && id.size() > 1 && id.front() == '0' && all_digits(id))
        return fail("invalid leading zero in " + std::string(what) + " identifier");
      out.emplace_back(id);
      if (at_end()) return out;
      if (peek() == '.') {
        ++pos_;
        continue;
      }
      if (pre_release && peek() == '+') return out;
      return fail("unexpected " + describe(peek()) + " in " + std::string(what));
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// Numeric identifiers compare by value (build metadata may carry leading zeros), numeric below
// alphanumeric, alphanumeric in ASCII order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    auto strip = [](std::string_view s) {
      size_t i = 0;
      while (i + 1 < s.size() && s[i] == '0') ++i;
      return s.substr(i);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (an) return std::strong_ordering::less;
  if (bn) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
  for (size_t i = 0; i < build.size(); ++i) s += (i == 0 ? "+" : ".") + build[i];
  return s;
}

tl::expected<SemVer, std::string> parse_semver(std::string_view text) {
  return Parser(text).run();
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  // Shorter-is-lower already puts "no metadata" lowest.
  return compare_lists(a.build, b.build);
}

}  // namespace updater
