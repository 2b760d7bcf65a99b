#pragma once
// The one kind of address the window hands to another program: a "mailto:" link (the support
// e-mail), given to the system's default mail program. Every other navigation stays refused.
#include <string_view>

namespace host {

// True for a "mailto:" address (scheme in any case) without control characters.
bool is_mail_link(std::string_view uri);

}  // namespace host
