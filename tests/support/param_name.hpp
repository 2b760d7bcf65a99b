#pragma once
// Readable, stable names for parameterised test cases whose parameter is a text: its index, then
// the text with every character other than a letter or a digit as "_" (gtest allows no other).
//   INSTANTIATE_TEST_SUITE_P(Table, ParseVersion, ::testing::Values(...),
//                            test_support::ParamName(&ParseCase::text));
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

inline std::string param_name(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index);
  if (!text.empty()) name += '_';
  for (unsigned char c : text.substr(0, 40)) name += std::isalnum(c) ? char(c) : '_';
  return name;
}

// Names a case by one of its text members.
template <class Case>
struct ParamName {
  explicit ParamName(std::string Case::*member) : member_(member) {}
  template <class Info>
  std::string operator()(const Info& info) const {
    return param_name(info.index, info.param.*member_);
  }

 private:
  std::string Case::*member_;
};

}  // namespace test_support
