#pragma once
// A reply body as the JSON reader should see it. The service's texts are UTF-8, but one bad byte
// in one field must not make a whole reply unreadable: invalid UTF-8 becomes U+FFFD (one per
// maximal bad sequence), and so does an unpaired surrogate escape ("\ud800") inside a string,
// which the reader would also refuse. Everything else is left for the reader to judge: a bad byte
// outside a string still makes the document invalid.
#include <string>
#include <string_view>

namespace http {

std::string json_body_text(std::string_view body);

// The text of a reply that is no JSON document, in the client's own words: the reader's position
// when it gave one ("the reply is not valid JSON (line 1, column 7)"), never the reader's own
// message, which quotes the bytes it choked on.
std::string json_syntax_error(std::string_view reader_text);

}  // namespace http
