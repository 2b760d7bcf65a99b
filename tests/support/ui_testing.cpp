#include "support/ui_testing.hpp"

#include <optional>

#include "ui/event.hpp"

namespace ui::testing {

namespace {

void walk(const Node& n, const std::function<bool(const Node&)>& match,
          std::vector<const Node*>& out, bool first_only) {
  if (first_only && !out.empty()) return;
  if (n.kind() == Node::Kind::Element && match(n)) {
    out.push_back(&n);
    if (first_only) return;
  }
  for (const auto& c : n.children()) walk(c, match, out, first_only);
}

bool own_text_contains(const Node& n, std::string_view text) {
  std::string own;
  for (const auto& c : n.children())
    if (c.kind() == Node::Kind::Text) own += c.content();
  return own.find(text) != std::string::npos;
}

// The path of elements from `root` down to `target`.
bool path_to(const Node& root, const Node* target, std::vector<const Node*>& path) {
  path.push_back(&root);
  if (&root == target) return true;
  for (const auto& c : root.children())
    if (path_to(c, target, path)) return true;
  path.pop_back();
  return false;
}

}  // namespace

const Node* find(const Node& root, const std::function<bool(const Node&)>& match) {
  std::vector<const Node*> out;
  walk(root, match, out, true);
  return out.empty() ? nullptr : out.front();
}

std::vector<const Node*> find_all(const Node& root, const std::function<bool(const Node&)>& match) {
  std::vector<const Node*> out;
  walk(root, match, out, false);
  return out;
}

const Node* find_by_id(const Node& root, std::string_view id) {
  return find_by_attr(root, "id", id);
}

const Node* find_by_text(const Node& root, std::string_view text) {
  const Node* found = nullptr;
  for (const Node* n : find_all(root, [&](const Node& n) { return own_text_contains(n, text); }))
    found = n;  // the last match in document order is the innermost of nested matches
  return found;
}

const Node* find_by_attr(const Node& root, std::string_view name, std::string_view value) {
  return find(root, [&](const Node& n) {
    const std::string* v = n.attr_value(name);
    return v && *v == value;
  });
}

const Node* find_by_tag(const Node& root, std::string_view tag) {
  return find(root, [&](const Node& n) { return n.tag() == tag; });
}

Harness::Harness(std::unique_ptr<Component> root, ViewOptions options) {
  view_ = View::create(ctx_.get_executor(), surface_, std::move(root), options);
  view_->start();
  poll();
}

Harness::~Harness() {
  view_->close();
  // Let cancelled tasks unwind while their frames can still run.
  ctx_.restart();
  ctx_.poll();
}

void Harness::poll() {
  ctx_.restart();
  ctx_.poll();
}

void Harness::run_until_idle(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    ctx_.restart();
    ctx_.poll();
    if (!view_->dirty()) return;
    ctx_.restart();
    ctx_.run_one_for(std::chrono::milliseconds(5));
  }
}

bool Harness::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    ctx_.restart();
    ctx_.run_one_for(std::chrono::milliseconds(5));
  }
  return done();
}

void Harness::render() {
  view_->render_now();
}

bool Harness::fire(const Node* target, std::string type, std::string value, bool checked) {
  if (!target) return false;
  // Ids as the page sees them: the numbering of the last render's serialisation.
  HandlerTable table;
  std::string ignored;
  append_html(ignored, tree(), &table);
  std::vector<const Node*> path;
  if (!path_to(tree(), target, path)) return false;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const Handler* h = (*it)->handler(type);
    if (!h) {
      const std::string* stop = (*it)->attr_value("data-stop");
      if (stop && (" " + *stop + " ").find(" " + type + " ") != std::string::npos) return false;
      continue;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].handler == h) {
        view_->dispatch(
            PageEvent{handler_id(i), type, std::move(value), checked, view_->presented_render()});
        poll();
        return true;
      }
    }
    return false;
  }
  return false;
}

bool Harness::submit(const Node* form, const std::map<std::string, std::string>& fields) {
  return fire(form, "submit", form_fields_json(fields));
}

}  // namespace ui::testing
