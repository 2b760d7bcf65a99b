#include "ui/node.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>

namespace ui {

namespace {

bool valid_name_chars(std::string_view name) {
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == ':';
    if (!ok) return false;
  }
  return true;
}

bool valid_name(std::string_view name) {
  if (name.empty() || !valid_name_chars(name)) return false;
  // Inline event handler attributes would be script: events go through `on()` only.
  if (name.size() >= 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N'))
    return false;
  return true;
}

bool is_void_element(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area",   "base",  "br",    "col",  "embed",
                                               "hr",     "img",   "input", "link", "meta",
                                               "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

// Attributes whose value the web view may load or navigate to: anything but an https, mailto or
// relative address there (script, data, file, plain http...) is written as a blank address.
bool is_url_attribute(std::string_view name) {
  return name == "href" || name == "src" || name == "action" || name == "formaction" ||
         name == "xlink:href";
}

bool is_allowed_url(std::string_view value) {
  // As browsers read it: leading spaces and control characters skipped, tabs and line breaks
  // dropped anywhere; a scheme is a letter, then letters, digits, "+", "-", "." up to a ":" that
  // comes before any "/", "?" or "#".
  std::string kept;
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    if (kept.empty() && u <= 0x20) continue;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    kept.push_back(c);
  }
  auto slash = [](char c) { return c == '/' || c == '\\'; };
  // "//host/..." leaves the client for another host.
  if (kept.size() >= 2 && slash(kept[0]) && slash(kept[1])) return false;
  std::string scheme;
  for (char c : kept) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ':') {
      if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return true;
      return scheme == "https" || scheme == "mailto";
    }
    if (c == '/' || c == '?' || c == '#') return true;
    if (u >= 0x80 || !(std::isalnum(u) || c == '+' || c == '-' || c == '.')) return true;
    scheme.push_back(static_cast<char>(std::tolower(u)));
  }
  return true;  // no scheme: a relative address
}

// Characters that need an entity, for a quick scan of the (usual) text that needs none.
constexpr auto kNeedsEscape = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'&', '<', '>', '"', '\''}) t[c] = true;
  return t;
}();

void append_escaped(std::string& out, std::string_view s) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!kNeedsEscape[static_cast<unsigned char>(s[i])]) continue;
    const char* rep = nullptr;
    switch (s[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        rep = "&quot;";
        break;
      case '\'':
        rep = "&#39;";
        break;
      default:
        continue;
    }
    out.append(s.data() + start, i - start);
    out.append(rep);
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

}  // namespace

Node Node::element(std::string tag) {
  return Node(Kind::Element, std::move(tag));
}
Node Node::text_node(std::string text) {
  return Node(Kind::Text, std::move(text));
}
Node Node::fragment() {
  return Node(Kind::Fragment, {});
}
Node Node::raw(std::string markup) {
  return Node(Kind::Raw, std::move(markup));
}

const std::string* Node::attr_value(std::string_view name) const {
  if (name == "class") return kind_ == Kind::Element ? &classes_ : nullptr;
  for (const auto& [k, v] : attrs_)
    if (k == name) return &v;
  return nullptr;
}

bool Node::has_class(std::string_view name) const {
  std::string_view all = classes_;
  while (!all.empty()) {
    auto sp = all.find(' ');
    auto word = all.substr(0, sp);
    if (word == name) return true;
    if (sp == std::string_view::npos) break;
    all.remove_prefix(sp + 1);
  }
  return false;
}

const Handler* Node::handler(std::string_view type) const {
  for (const auto& [t, h] : handlers_)
    if (t == type) return &h;
  return nullptr;
}

std::string Node::inner_text() const {
  if (kind_ == Kind::Text) return data_;
  std::string out;
  for (const auto& c : children_) out += c.inner_text();
  return out;
}

Node& Node::attr(std::string name, std::string value) & {
  if (kind_ != Kind::Element || !valid_name(name)) return *this;
  if (name == "class") return cls(value);
  for (auto& [k, v] : attrs_) {
    if (k == name) {
      v = std::move(value);
      return *this;
    }
  }
  attrs_.emplace_back(std::move(name), std::move(value));
  return *this;
}

Node& Node::flag(std::string name, bool on) & {
  if (kind_ != Kind::Element) return *this;
  if (on) return attr(std::move(name), "");
  std::erase_if(attrs_, [&](const auto& kv) { return kv.first == name; });
  return *this;
}

Node& Node::cls(std::string_view classes) & {
  if (kind_ != Kind::Element) return *this;
  while (!classes.empty() && classes.front() == ' ') classes.remove_prefix(1);
  while (!classes.empty() && classes.back() == ' ') classes.remove_suffix(1);
  if (classes.empty()) return *this;
  if (!classes_.empty()) classes_.push_back(' ');
  classes_.append(classes);
  return *this;
}

Node& Node::text(std::string value) & {
  if (value.empty()) return *this;
  return add(Node::text_node(std::move(value)));
}

Node& Node::add(Node child) & {
  if (kind_ == Kind::Text || kind_ == Kind::Raw) return *this;
  if (child.kind_ == Kind::Fragment && child.children_.empty()) return *this;
  children_.push_back(std::move(child));
  return *this;
}

Node& Node::add(std::vector<Node> children) & {
  if (kind_ == Kind::Text || kind_ == Kind::Raw) return *this;
  children_.reserve(children_.size() + children.size());
  for (auto& c : children) add(std::move(c));
  return *this;
}

Node& Node::on(std::string type, Handler handler) & {
  // The type becomes part of a data-on-<type> attribute name.
  if (kind_ != Kind::Element || type.empty() || !valid_name_chars(type) || !handler) return *this;
  for (auto& [t, h] : handlers_) {
    if (t == type) {
      h = std::move(handler);
      return *this;
    }
  }
  handlers_.emplace_back(std::move(type), std::move(handler));
  return *this;
}

Node& Node::stop(std::string_view type) & {
  if (kind_ != Kind::Element) return *this;
  for (auto& [k, v] : attrs_) {
    if (k == "data-stop") {
      v.push_back(' ');
      v.append(type);
      return *this;
    }
  }
  attrs_.emplace_back("data-stop", std::string(type));
  return *this;
}

Node el(std::string tag) {
  return Node::element(std::move(tag));
}
Node text(std::string value) {
  return Node::text_node(std::move(value));
}
Node raw_asset(std::string markup) {
  return Node::raw(std::move(markup));
}
Node fragment(std::vector<Node> children) {
  Node n = Node::fragment();
  n.add(std::move(children));
  return n;
}

void append_escaped_text(std::string& out, std::string_view text) {
  append_escaped(out, text);
}
void append_escaped_attr(std::string& out, std::string_view value) {
  append_escaped(out, value);
}

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string escape_attr(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  append_escaped(out, value);
  return out;
}

std::string handler_id(std::size_t index) {
  return "h" + std::to_string(index);
}

std::size_t handler_index(std::string_view id) {
  constexpr auto npos = std::numeric_limits<std::size_t>::max();
  if (id.size() < 2 || id.size() > 12 || id[0] != 'h') return npos;
  std::size_t v = 0;
  auto [ptr, ec] = std::from_chars(id.data() + 1, id.data() + id.size(), v);
  if (ec != std::errc() || ptr != id.data() + id.size()) return npos;
  return v;
}

namespace {

// The id or key that names an element in a handler's scope, or empty.
std::string_view scope_name(const Node& node) {
  std::string_view id;
  for (const auto& [k, v] : node.attrs()) {
    if (k == "data-key") return v;
    if (k == "id") id = v;
  }
  return id;
}

void append_node(std::string& out, const Node& node, HandlerTable* handlers, std::string& scope) {
  switch (node.kind()) {
    case Node::Kind::Text:
      append_escaped(out, node.content());
      return;
    case Node::Kind::Raw:
      out += node.content();
      return;
    case Node::Kind::Fragment:
      for (const auto& c : node.children()) append_node(out, c, handlers, scope);
      return;
    case Node::Kind::Element:
      break;
  }
  const std::size_t outer_scope = scope.size();
  if (handlers) {
    if (auto name = scope_name(node); !name.empty()) {
      scope += '/';
      scope += name;
    }
  }
  out += '<';
  out += node.tag();
  for (const auto& [k, v] : node.attrs()) {
    out += ' ';
    out += k;
    if (v.empty() && k != "value" && k != "alt") continue;  // boolean attribute
    out += "=\"";
    if (is_url_attribute(k) && !is_allowed_url(v))
      out += "about:blank";
    else
      append_escaped(out, v);
    out += '"';
  }
  if (!node.classes().empty()) {
    out += " class=\"";
    append_escaped(out, node.classes());
    out += '"';
  }
  if (handlers) {
    for (const auto& [type, h] : node.handlers()) {
      out += " data-on-";
      out += type;
      out += "=\"";
      out += handler_id(handlers->size());
      out += '"';
      handlers->push_back(HandlerEntry{type, &h, scope});
    }
  }
  out += '>';
  if (is_void_element(node.tag())) {
    scope.resize(outer_scope);
    return;
  }
  for (const auto& c : node.children()) append_node(out, c, handlers, scope);
  out += "</";
  out += node.tag();
  out += '>';
  scope.resize(outer_scope);
}

}  // namespace

void append_html(std::string& out, const Node& node, HandlerTable* handlers) {
  std::string scope;
  append_node(out, node, handlers, scope);
}

std::string to_html(const Node& node, HandlerTable* handlers) {
  std::string out;
  append_html(out, node, handlers);
  return out;
}

}  // namespace ui
