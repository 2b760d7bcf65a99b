#include "ui/event.hpp"

#include "util/json.hpp"

namespace ui {

namespace json = util::json;

namespace {
bool valid_page_name(std::string_view name) {
  constexpr std::size_t MAX_PAGE_NAME = 32;
  if (name.empty() || name.size() > MAX_PAGE_NAME) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}
}  // namespace

tl::expected<PageEvent, std::string> parse_page_event(std::string_view text) {
  if (text.size() > MAX_EVENT_BYTES) return tl::unexpected(std::string("event too large"));
  auto doc = json::parse(text);
  if (!doc) return tl::unexpected(doc.error());
  if (!doc->is_object()) return tl::unexpected(std::string("event is not an object"));
  PageEvent ev;
  auto id = json::req_string(*doc, "id");
  if (!id) return tl::unexpected(id.error());
  auto type = json::req_string(*doc, "type");
  if (!type) return tl::unexpected(type.error());
  auto value = json::opt_string(*doc, "value");
  if (!value) return tl::unexpected(value.error());
  auto checked = json::opt_bool(*doc, "checked");
  if (!checked) return tl::unexpected(checked.error());
  auto render = json::opt_u64(*doc, "render");
  if (!render) return tl::unexpected(render.error());
  auto page = json::opt_string(*doc, "page");
  if (!page) return tl::unexpected(page.error());
  auto seq = json::opt_u64(*doc, "seq");
  if (!seq) return tl::unexpected(seq.error());
  // The name goes back into the page's markup: only the page runtime's own form is taken.
  if (page->has_value() && !valid_page_name(**page))
    return tl::unexpected(std::string("page name is not a short alphanumeric word"));
  ev.id = std::move(*id);
  ev.type = std::move(*type);
  ev.value = value->value_or("");
  ev.checked = checked->value_or(false);
  ev.render = render->value_or(0);
  ev.page = page->value_or("");
  ev.seq = seq->value_or(0);
  return ev;
}

std::string page_event_json(const PageEvent& event) {
  json::OrderedJson j;
  j["id"] = event.id;
  j["type"] = event.type;
  j["value"] = event.value;
  j["checked"] = event.checked;
  if (event.render != 0) j["render"] = event.render;
  if (!event.page.empty()) j["page"] = event.page;
  if (event.seq != 0) j["seq"] = event.seq;
  return json::dump(j);
}

std::map<std::string, std::string> form_fields(const PageEvent& event) {
  std::map<std::string, std::string> out;
  auto doc = json::parse(event.value);
  if (!doc || !doc->is_object()) return out;
  for (const auto& [key, value] : doc->items()) {
    if (!value.is_string()) return {};
    out.emplace(key, value.get<std::string>());
  }
  return out;
}

std::string form_fields_json(const std::map<std::string, std::string>& fields) {
  json::OrderedJson j = json::OrderedJson::object();
  for (const auto& [k, v] : fields) j[k] = v;
  return json::dump(j);
}

std::string form_field(const PageEvent& event, std::string_view name) {
  auto fields = form_fields(event);
  auto it = fields.find(std::string(name));
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace ui
