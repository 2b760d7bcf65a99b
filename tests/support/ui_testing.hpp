#pragma once
// Test helper: renders a component in a view of its own, on an io_context driven by the test's
// thread, finds elements by id, text or attribute, and fires events on them through the same
// path a host uses (handler id from the serialised page, `View::dispatch`).
//
//   ui::testing::Harness h(std::make_unique<Login>());
//   h.input(h.by_id("username"), "alice");
//   h.submit(h.by_tag("form"), {{"username", "alice"}, {"password", "x"}});
//   h.run_until_idle();
//   EXPECT_TRUE(h.by_text("登入中..."));
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/component.hpp"
#include "ui/node.hpp"
#include "ui/surface.hpp"
#include "ui/view.hpp"

namespace ui::testing {

// A surface that records what the view sends.
class RecordingSurface : public Surface {
 public:
  void present(std::string body_html) override { bodies.push_back(std::move(body_html)); }
  void set_title(std::string t) override { titles.push_back(std::move(t)); }
  void window_command(WindowCommand command) override { commands.push_back(command); }

  std::vector<std::string> bodies;
  std::vector<std::string> titles;
  std::vector<WindowCommand> commands;
};

// Depth-first search of a tree (the node itself included).
const Node* find(const Node& root, const std::function<bool(const Node&)>& match);
std::vector<const Node*> find_all(const Node& root, const std::function<bool(const Node&)>& match);
const Node* find_by_id(const Node& root, std::string_view id);
// The innermost element whose own text children contain `text`.
const Node* find_by_text(const Node& root, std::string_view text);
const Node* find_by_attr(const Node& root, std::string_view name, std::string_view value);
const Node* find_by_tag(const Node& root, std::string_view tag);

class Harness {
 public:
  explicit Harness(std::unique_ptr<Component> root, ViewOptions options = {});
  ~Harness();

  runtime::asio::io_context& context() { return ctx_; }
  View& view() { return *view_; }
  RecordingSurface& surface() { return surface_; }
  template <class T>
  T& root() {
    return static_cast<T&>(*view_->root());
  }

  // Runs every ready handler, then waits for due timers (renders included) until nothing is
  // left to do or `limit` has passed.
  void run_until_idle(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  // Runs handlers and timers until `done()` holds or `limit` has passed; answers `done()`.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Runs ready handlers only.
  void poll();
  // Renders now; the tree and body of this render are what the finders below search.
  void render();

  const Node& tree() const { return view_->tree(); }
  const std::string& html() const { return view_->body(); }
  const Node* by_id(std::string_view id) const { return find_by_id(tree(), id); }
  const Node* by_text(std::string_view t) const { return find_by_text(tree(), t); }
  const Node* by_attr(std::string_view name, std::string_view value) const {
    return find_by_attr(tree(), name, value);
  }
  const Node* by_tag(std::string_view tag) const { return find_by_tag(tree(), tag); }

  // Fires `type` on `target` (an element of the last render) as the page runtime would: the
  // nearest element up from it with a handler for the type receives it. False when none does.
  bool fire(const Node* target, std::string type, std::string value = {}, bool checked = false);
  bool click(const Node* target) { return fire(target, "click"); }
  bool mousedown(const Node* target) { return fire(target, "mousedown"); }
  bool input(const Node* target, std::string value) {
    return fire(target, "input", std::move(value));
  }
  bool check(const Node* target, bool checked) { return fire(target, "input", "on", checked); }
  // Submits a form with the given named fields.
  bool submit(const Node* form, const std::map<std::string, std::string>& fields);

 private:
  runtime::asio::io_context ctx_;
  RecordingSurface surface_;
  std::shared_ptr<View> view_;
};

}  // namespace ui::testing
