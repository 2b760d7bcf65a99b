// Unicode case folding: every script's capitals meet their small letters, the texts of other
// scripts and invalid UTF-8 pass through, and folding is what searching without case relies on.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "util/text.hpp"

namespace {

using util::text::fold_case;

TEST(CaseFold, EveryScriptFoldsToItsSmallLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Visual Studio CODE 1.2", "visual studio code 1.2"},
      {"Ｍｉｃｒｏｓｏｆｔ", "ｍｉｃｒｏｓｏｆｔ"},  // full-width Latin
      {"ＭＩＣＲＯＳＯＦＴ", "ｍｉｃｒｏｓｏｆｔ"},
      {"ÄÖÜ Éé", "äöü éé"},         // Latin-1
      {"ŁÓDŹ", "łódź"},             // Latin Extended-A
      {"ΣΟΦΊΑ", "σοφία"},           // Greek
      {"ЖЁЛТЫЙ", "жёлтый"},         // Cyrillic
      {"ԱՐԱՐԱՏ", "արարատ"},         // Armenian
      {"ẞ STRASSE", "ss strasse"},  // full folding: capital sharp s is "ss"
      {"straße", "strasse"},
      {"中文 軟體 ５", "中文 軟體 ５"},  // no case: unchanged
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fold_case(in), out) << in;
}

TEST(CaseFold, CapitalsAndSmallLettersMatchAfterFolding) {
  const std::pair<std::string, std::string> same[] = {
      {"Ｍｉｃｒｏｓｏｆｔ Ｏｆｆｉｃｅ", "ｍｉｃｒｏｓｏｆｔ ｏｆｆｉｃｅ"},
      {"ΑΘΗΝΑ", "αθηνα"},
      {"Straße", "STRASSE"},
      {"ᏣᎳᎩ", "ꮳꮃꭹ"},  // Cherokee (whose small letters fold to the capitals)
      {"ǅemal", "ǆEMAL"},    // title case
  };
  for (const auto& [a, b] : same) EXPECT_EQ(fold_case(a), fold_case(b)) << a << " / " << b;
}

TEST(CaseFold, InvalidUtf8FoldsOnlyItsAsciiLetters) {
  const std::string broken = std::string("ABC\xff") + "Ä";
  EXPECT_EQ(fold_case(broken), std::string("abc\xff") + "Ä");
}

}  // namespace
