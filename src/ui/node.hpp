#pragma once
// The view tree. Components build `ui::Node` trees with the builders below; the view serialises
// them to HTML. Text and attribute values are always escaped on serialisation, so nothing a page
// shows (service replies, inventory, user input) can become markup or script. Only
// `raw_asset()` goes out unescaped, and it is meant for assets embedded in the program.
//
//   ui::div().cls("flex items-center").add(
//       ui::span().cls("text-sm").text(caption),
//       ui::button().attr("title", tip).on("click", [this] { ... }))
#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/surface.hpp"

namespace ui {

// A handler attached during render; it runs on the app runtime thread when the page runtime
// reports the event.
using Handler = std::function<void(const PageEvent&)>;

class Node {
 public:
  enum class Kind { Element, Text, Raw, Fragment };

  static Node element(std::string tag);
  static Node text_node(std::string text);
  static Node fragment();
  // Unescaped markup: embedded assets only, never data.
  static Node raw(std::string markup);

  Node() : kind_(Kind::Fragment) {}

  Kind kind() const { return kind_; }
  // Tag for elements, content for text and raw nodes.
  const std::string& tag() const { return data_; }
  const std::string& content() const { return data_; }
  const std::vector<std::pair<std::string, std::string>>& attrs() const { return attrs_; }
  const std::string& classes() const { return classes_; }
  const std::vector<Node>& children() const { return children_; }
  std::vector<Node>& children() { return children_; }
  const std::vector<std::pair<std::string, Handler>>& handlers() const { return handlers_; }

  // The attribute's value, or nullptr; `class` answers the joined class list.
  const std::string* attr_value(std::string_view name) const;
  bool has_class(std::string_view name) const;
  // The handler for an event type, or nullptr.
  const Handler* handler(std::string_view type) const;
  // The concatenated text of this node and its descendants (raw nodes excluded).
  std::string inner_text() const;

  // --- builders: each has an lvalue form (returns *this) and an rvalue form (returns the node).
  // Sets an attribute (replacing an earlier value of the same name). Names are fixed by code;
  // a name outside [A-Za-z0-9_:-] or starting with "on" is dropped: inline script is never
  // written, events go through `on()`.
  Node& attr(std::string name, std::string value) &;
  Node&& attr(std::string name, std::string value) && {
    return std::move(attr(std::move(name), std::move(value)));
  }
  // Boolean attribute: present when `on` is true (disabled, required, checked, selected...).
  Node& flag(std::string name, bool on = true) &;
  Node&& flag(std::string name, bool on = true) && { return std::move(flag(std::move(name), on)); }
  // Appends space-separated classes.
  Node& cls(std::string_view classes) &;
  Node&& cls(std::string_view classes) && { return std::move(cls(classes)); }
  // Appends `classes` only when `on` is true.
  Node& cls_if(bool on, std::string_view classes) & { return on ? cls(classes) : *this; }
  Node&& cls_if(bool on, std::string_view classes) && { return std::move(cls_if(on, classes)); }
  Node& id(std::string value) & { return attr("id", std::move(value)); }
  // Names what this element stands for among its siblings (a list row: the record's id). The
  // handlers inside it are known by it, so an event sent from an older render never reaches the
  // handler of another row that took its place.
  Node& key(std::string value) & { return attr("data-key", std::move(value)); }
  Node&& key(std::string value) && { return std::move(key(std::move(value))); }
  Node&& id(std::string value) && { return std::move(id(std::move(value))); }
  Node& style(std::string value) & { return attr("style", std::move(value)); }
  Node&& style(std::string value) && { return std::move(style(std::move(value))); }
  Node& title(std::string value) & { return attr("title", std::move(value)); }
  Node&& title(std::string value) && { return std::move(title(std::move(value))); }
  // Appends a text child.
  Node& text(std::string value) &;
  Node&& text(std::string value) && { return std::move(text(std::move(value))); }
  // Appends children; fragments are flattened when serialised.
  Node& add(Node child) &;
  Node&& add(Node child) && { return std::move(add(std::move(child))); }
  Node& add(std::vector<Node> children) &;
  Node&& add(std::vector<Node> children) && { return std::move(add(std::move(children))); }
  template <class... More>
  Node& add(Node first, Node second, More&&... more) & {
    // One allocation for the whole row of children, not one per doubling.
    children_.reserve(children_.size() + 2 + sizeof...(More));
    add(std::move(first));
    add(std::move(second));
    (add(Node(std::forward<More>(more))), ...);
    return *this;
  }
  template <class... More>
  Node&& add(Node first, Node second, More&&... more) && {
    return std::move(add(std::move(first), std::move(second), std::forward<More>(more)...));
  }
  // Attaches a handler for an event type the page runtime delegates: click, input, change,
  // submit, mousedown. A submit handler only runs for a form that passed the web view's own
  // validity check; the form's default action never runs.
  Node& on(std::string type, Handler handler) &;
  Node&& on(std::string type, Handler handler) && {
    return std::move(on(std::move(type), std::move(handler)));
  }
  template <class F>
  requires std::invocable<F&> &&
      (!std::invocable<F&, const PageEvent&>)Node& on(std::string type, F f) & {
    return on(std::move(type), Handler([f = std::move(f)](const PageEvent&) mutable { f(); }));
  }
  template <class F>
  requires std::invocable<F&> &&
      (!std::invocable<F&, const PageEvent&>)Node&& on(std::string type, F f) && {
    return std::move(on(std::move(type), std::move(f)));
  }
  // Stops the page runtime's search for a handler of `type` at this element: a press on it never
  // reaches a handler of an enclosing element (e.g. buttons inside a drag area).
  Node& stop(std::string_view type) &;
  Node&& stop(std::string_view type) && { return std::move(stop(type)); }

 private:
  Node(Kind kind, std::string data) : kind_(kind), data_(std::move(data)) {}

  Kind kind_;
  std::string data_;
  std::vector<std::pair<std::string, std::string>> attrs_;
  std::string classes_;
  std::vector<Node> children_;
  std::vector<std::pair<std::string, Handler>> handlers_;
};

// --- free builders
Node el(std::string tag);
Node text(std::string value);
Node raw_asset(std::string markup);
template <class... Children>
Node fragment(Children&&... children) {
  Node n = Node::fragment();
  (n.add(Node(std::forward<Children>(children))), ...);
  return n;
}
Node fragment(std::vector<Node> children);
// `node` when `cond` holds, else nothing.
inline Node when(bool cond, Node node) {
  return cond ? std::move(node) : Node::fragment();
}
// One node per element of `range`.
template <class Range, class F>
Node each(const Range& range, F&& make) {
  Node n = Node::fragment();
  for (const auto& item : range) n.add(Node(make(item)));
  return n;
}

#define KORVANE_UI_TAG(name) \
  inline Node name() {       \
    return el(#name);        \
  }
KORVANE_UI_TAG(div)
KORVANE_UI_TAG(span)
KORVANE_UI_TAG(p)
KORVANE_UI_TAG(a)
KORVANE_UI_TAG(h1)
KORVANE_UI_TAG(h2)
KORVANE_UI_TAG(h3)
KORVANE_UI_TAG(h4)
KORVANE_UI_TAG(button)
KORVANE_UI_TAG(form)
KORVANE_UI_TAG(input)
KORVANE_UI_TAG(label)
KORVANE_UI_TAG(select)
KORVANE_UI_TAG(option)
KORVANE_UI_TAG(textarea)
KORVANE_UI_TAG(img)
KORVANE_UI_TAG(ul)
KORVANE_UI_TAG(ol)
KORVANE_UI_TAG(li)
KORVANE_UI_TAG(nav)
KORVANE_UI_TAG(main)
KORVANE_UI_TAG(header)
KORVANE_UI_TAG(footer)
KORVANE_UI_TAG(section)
KORVANE_UI_TAG(aside)
KORVANE_UI_TAG(table)
KORVANE_UI_TAG(thead)
KORVANE_UI_TAG(tbody)
KORVANE_UI_TAG(tr)
KORVANE_UI_TAG(th)
KORVANE_UI_TAG(td)
KORVANE_UI_TAG(strong)
KORVANE_UI_TAG(small)
KORVANE_UI_TAG(code)
KORVANE_UI_TAG(pre)
KORVANE_UI_TAG(hr)
KORVANE_UI_TAG(br)
KORVANE_UI_TAG(svg)
KORVANE_UI_TAG(path)
KORVANE_UI_TAG(line)
KORVANE_UI_TAG(rect)
KORVANE_UI_TAG(circle)
#undef KORVANE_UI_TAG

// --- serialisation
// Escapes text content: & < > (and the quote characters, harmless in text and safer when text
// ends up in an attribute by mistake).
std::string escape_text(std::string_view text);
// Escapes an attribute value for a double-quoted attribute.
std::string escape_attr(std::string_view value);
void append_escaped_text(std::string& out, std::string_view text);
void append_escaped_attr(std::string& out, std::string_view value);

// Handlers found while serialising, in document order; the handler with index i is written as
// data-on-<type>="h<i>". The entries point into the tree and stay valid while it lives. `scope`
// is what the handler belongs to: the ids and keys of its element and of the elements around it.
struct HandlerEntry {
  std::string_view type;
  const Handler* handler;
  std::string scope;
};
using HandlerTable = std::vector<HandlerEntry>;

// Serialises `node` as HTML. When `handlers` is given, event handlers are numbered into it and
// written as data-on-* attributes; without it they are left out.
std::string to_html(const Node& node, HandlerTable* handlers = nullptr);
void append_html(std::string& out, const Node& node, HandlerTable* handlers);
// The handler id written for table index `index`.
std::string handler_id(std::size_t index);
// The table index for an id, or npos when it is not one of ours.
std::size_t handler_index(std::string_view id);

}  // namespace ui
