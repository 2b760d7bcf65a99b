#pragma once
// Reading what the page runtime sends: the event message of the hosts, and the named fields a
// form's submit event carries in its value.
#include <map>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "ui/surface.hpp"

namespace ui {

// Largest event message a host accepts (a form of a few fields is far below it).
inline constexpr std::size_t MAX_EVENT_BYTES = 64 * 1024;

// Reads {"id": text, "type": text, "value": text, "checked": bool, "render": number}; value,
// checked and render may be absent. Anything else (not JSON, wrong kinds, duplicate keys, too
// large) is an error.
tl::expected<PageEvent, std::string> parse_page_event(std::string_view json);
// Writes an event in the same form (for tests and tools).
std::string page_event_json(const PageEvent& event);

// The named fields of a submit event (field name to text); empty when the value is not a JSON
// object of texts.
std::map<std::string, std::string> form_fields(const PageEvent& event);
// The value of a submit event carrying `fields` (for tests and tools).
std::string form_fields_json(const std::map<std::string, std::string>& fields);
// One field of a submit event, or empty.
std::string form_field(const PageEvent& event, std::string_view name);

}  // namespace ui
