#pragma once
// Components are C++ classes with `render()`. Stateful components (the root, pages) are kept by
// the view or the router and attached to the view's context: from then on their `ui::State`
// changes schedule a render, their tasks run in their own `runtime::Scope` (cancelled when the
// component goes away) and they can reach the router and the window. Stateless pieces (title
// bar, sidebar, cards) can be plain classes built during a render.
//
// Everything here is used on the app runtime thread only (the view's executor); debug builds
// check it, for a component and its states alike, from the first use on (sequence_checker.hpp).
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"
#include "runtime/scope.hpp"
#include "runtime/sequence_checker.hpp"
#include "ui/node.hpp"
#include "ui/surface.hpp"

namespace ui {

class Router;

// The outcome of a page task: its value, or the text of the exception it ended with.
template <class T>
using Outcome = tl::expected<T, std::string>;

namespace detail {
// Awaits `task` and turns an exception into an error value (logged once at debug level).
template <class T>
runtime::Task<Outcome<T>> capture(runtime::Task<T> task);
std::string describe_current_exception();
}  // namespace detail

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

  // Runs a page task in this component's scope and hands its outcome to `on_done` on the app
  // runtime, but only while this component is still shown: once the page has left the view the
  // outcome is dropped, so `on_done` may touch the page's state and router freely. An exception
  // in the task becomes the error of the outcome. `make_task` is a callable returning a
  // runtime::Task<T> (kept alive until the task ends, so a lambda's captures stay valid) or the
  // task itself.
  //   run([this] { return client().logout(); },
  //       [this](ui::Outcome<api::ApiResult<void>>) { router().push("/login"); });
  template <class F, class Done>
  void run(F make_task, Done on_done);
  runtime::Scope& scope();
  // The view's router; throws std::logic_error when the view has none.
  Router& router();
  void window_command(WindowCommand command);
  ViewContext* context() const { return context_; }

  // True until the component is destroyed; lets posted work check that its target still lives.
  std::weak_ptr<void> life() const { return life_; }

 private:
  template <class T>
  friend class State;

  // The app runtime's thread, for this component and every State it owns.
  [[no_unique_address]] runtime::SequenceChecker sequence_;
  ViewContext* context_ = nullptr;
  std::unique_ptr<runtime::Scope> scope_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

template <class T>
runtime::Task<Outcome<T>> detail::capture(runtime::Task<T> task) {
  std::string failure;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      co_return Outcome<void>{};
    } else {
      co_return Outcome<T>(co_await std::move(task));
    }
  } catch (...) {
    failure = describe_current_exception();
  }
  co_return tl::unexpected(std::move(failure));
}

template <class F, class Done>
void Component::run(F make_task, Done on_done) {
  if constexpr (std::is_invocable_v<F&>) {
    using T = typename std::invoke_result_t<F&>::value_type;
    auto body = [this, alive = life(), make = std::move(make_task),
                 done = std::move(on_done)]() mutable -> runtime::Task<void> {
      Outcome<T> out = co_await detail::capture<T>(make());
      if (alive.expired() || !attached()) co_return;
      done(std::move(out));
    };
    scope().spawn(std::move(body));
  } else {
    auto task = std::make_shared<F>(std::move(make_task));
    run([task] { return std::move(*task); }, std::move(on_done));
  }
}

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

  const T& get() const {
    KORVANE_DCHECK_ON_SEQUENCE(owner_->sequence_);
    return value_;
  }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

  void set(T value) {
    KORVANE_DCHECK_ON_SEQUENCE(owner_->sequence_);
    value_ = std::move(value);
    owner_->invalidate();
  }
  // Changes the value in place and schedules a render.
  template <class F>
  void update(F&& change) {
    KORVANE_DCHECK_ON_SEQUENCE(owner_->sequence_);
    change(value_);
    owner_->invalidate();
  }

 private:
  // The owner carries the thread check, so a State is no larger for it.
  Component* owner_;
  T value_;
};

}  // namespace ui
