// Reply bodies as the JSON reader sees them: bad UTF-8 and unpaired surrogates inside texts are
// U+FFFD, everything else is left for the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/json_body.hpp"

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(JsonBodyText, ReplacesWhatTheReaderWouldRefuseInsideTexts) {
  struct Case {
    const char* what;
    std::string body;
    std::string read_as;
  };
  for (const auto& c : std::vector<Case>{
           {"plain", R"({"a":"b"})", R"({"a":"b"})"},
           {"valid multi-byte", "{\"a\":\"台北 😀 é\"}", "{\"a\":\"台北 😀 é\"}"},
           {"lone continuation byte", "{\"a\":\"x\x80y\"}", "{\"a\":\"x" + FFFD + "y\"}"},
           {"byte never in UTF-8", "{\"a\":\"\xFF\"}", "{\"a\":\"" + FFFD + "\"}"},
           {"Latin-1 text", "{\"a\":\"caf\xE9\"}", "{\"a\":\"caf" + FFFD + "\"}"},
           {"cut three-byte sequence", "{\"a\":\"\xE5\xB0\"}", "{\"a\":\"" + FFFD + "\"}"},
           {"overlong", "{\"a\":\"\xC0\xAF\"}", "{\"a\":\"" + FFFD + FFFD + "\"}"},
           {"encoded surrogate", "{\"a\":\"\xED\xA0\x80\"}",
            "{\"a\":\"" + FFFD + FFFD + FFFD + "\"}"},
           {"beyond U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}",
            "{\"a\":\"" + FFFD + FFFD + FFFD + FFFD + "\"}"},
           {"sequence cut by the end", "\"\xF0\x9F\x98", "\"" + FFFD},
           {"lone high surrogate escape", R"({"a":"x\ud800y"})", R"({"a":"x\uFFFDy"})"},
           {"lone low surrogate escape", R"({"a":"\uDC00"})", R"({"a":"\uFFFD"})"},
           {"high surrogate before a plain escape", R"({"a":"\ud83d\u0041"})",
            R"({"a":"\uFFFD\u0041"})"},
           {"surrogate pair", R"({"a":"\ud83d\ude00"})", R"({"a":"\ud83d\ude00"})"},
           {"escaped quote keeps the string open", R"({"a":"\"\ud800"})", R"({"a":"\"\uFFFD"})"},
           {"escaped backslash before u", R"({"a":"\\ud800"})", R"({"a":"\\ud800"})"},
           {"surrogate-like text outside strings is left alone", R"({"a":1} \ud800)",
            R"({"a":1} \ud800)"},
       }) {
    EXPECT_EQ(http::json_body_text(c.body), c.read_as) << c.what;
  }
}

TEST(JsonSyntaxError, KeepsOnlyThePosition) {
  EXPECT_EQ(http::json_syntax_error("[json.exception.parse_error.101] parse error at line 1, "
                                    "column 2: syntax error while parsing value - invalid "
                                    "literal; last read: '<h'"),
            "the reply is not valid JSON (line 1, column 2)");
  EXPECT_EQ(http::json_syntax_error("invalid JSON"), "the reply is not valid JSON");
  EXPECT_EQ(http::json_syntax_error("at line <script>: x"), "the reply is not valid JSON");
}

}  // namespace
