#pragma once
// Components are C++ classes with `render()`. Stateful components (the root, pages) are kept by
// the view or the router and attached to the view's context: from then on their `ui::State`
// changes schedule a render, their tasks run in their own `runtime::Scope` (cancelled when the
// component goes away) and they can reach the router and the window. Stateless pieces (title
// bar, sidebar, cards) can be plain classes built during a render.
//
// Everything here is used on the app runtime thread only.
#include <memory>
#include <string>
#include <utility>

#include "runtime/runtime.hpp"
#include "runtime/scope.hpp"
#include "ui/node.hpp"
#include "ui/surface.hpp"

namespace ui {

class Router;

// What a view offers to the components it shows.
class ViewContext {
 public:
  virtual ~ViewContext() = default;
  // Marks the view dirty; a render follows within a frame.
  virtual void invalidate() = 0;
  virtual runtime::asio::any_io_executor executor() = 0;
  virtual void window_command(WindowCommand command) = 0;
  virtual void set_title(std::string title) = 0;
  // The router of the view, when the root has one (see Router).
  virtual Router* router() = 0;
  virtual void set_router(Router* router) = 0;
};

class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual Node render() = 0;
  // Runs once, right after the first render that showed this component (effects that start
  // work belong here rather than in the constructor).
  virtual void mounted() {}

  // Called by the view or the router that keeps this component.
  void attach(ViewContext& context);
  bool attached() const { return context_ != nullptr; }
  // Called when the component leaves the view: cancels its tasks and cuts it off from the view
  // (state changes no longer render, `router()` throws, window commands are dropped).
  void detach();
  // True while tasks of its scope are still unwinding or finishing blocking work.
  bool busy() const { return scope_ && scope_->running() > 0; }

  // Schedules a render of the view showing this component (nothing before it is attached).
  void invalidate();
  // Starts a task in this component's scope: it is cancelled when the component is destroyed.
  void spawn(runtime::Task<void> task);
  runtime::Scope& scope();
  // The view's router; throws std::logic_error when the view has none.
  Router& router();
  void window_command(WindowCommand command);
  ViewContext* context() const { return context_; }

  // True until the component is destroyed; lets posted work check that its target still lives.
  std::weak_ptr<void> life() const { return life_; }

 private:
  ViewContext* context_ = nullptr;
  std::unique_ptr<runtime::Scope> scope_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// Destroys a component that has left the view once its tasks are over. A task that was waiting
// on the blocking pool resumes after the work there ends, cancelled or not; the component stays
// alive (detached) until then so such a task never touches a destroyed page.
void retire(std::unique_ptr<Component> component);

// A reactive value owned by a component: `set` stores the value and schedules a render.
template <class T>
class State {
 public:
  State(Component& owner, T initial) : owner_(&owner), value_(std::move(initial)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  void set(T value) {
    value_ = std::move(value);
    owner_->invalidate();
  }
  // Changes the value in place and schedules a render.
  template <class F>
  void update(F&& change) {
    change(value_);
    owner_->invalidate();
  }

 private:
  Component* owner_;
  T value_;
};

}  // namespace ui
