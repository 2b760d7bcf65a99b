#include "ui/component.hpp"

#include <chrono>
#include <stdexcept>

#include "ui/router.hpp"
#include "util/log.hpp"

namespace ui {

std::string detail::describe_current_exception() {
  std::string text = util::log::current_exception_text();
  util::log::debug("page task ended: " + text);
  return text;
}

Component::~Component() {
  // The scope cancels its tasks when destroyed; drop it first so nothing of this component is
  // touched by a task that is being cancelled.
  scope_.reset();
}

void Component::attach(ViewContext& context) {
  KORVANE_DCHECK_ON_SEQUENCE(sequence_);
  context_ = &context;
  if (!scope_) scope_ = std::make_unique<runtime::Scope>(context.executor());
}

void Component::detach() {
  KORVANE_DCHECK_ON_SEQUENCE(sequence_);
  if (scope_) scope_->cancel();
  context_ = nullptr;
}

namespace {

// Keeps a retired component until its scope has no running task, checking now and then on the
// component's own executor.
class Retired : public std::enable_shared_from_this<Retired> {
 public:
  Retired(runtime::asio::any_io_executor ex, std::unique_ptr<Component> c)
      : timer_(std::move(ex)), component_(std::move(c)) {}
  void wait() {
    timer_.expires_after(std::chrono::milliseconds(20));
    timer_.async_wait([self = shared_from_this()](boost::system::error_code) {
      if (self->component_->busy()) self->wait();
    });
  }

 private:
  runtime::asio::steady_timer timer_;
  std::unique_ptr<Component> component_;
};

}  // namespace

void retire(std::unique_ptr<Component> component) {
  if (!component) return;
  component->detach();
  if (!component->busy()) return;  // nothing running: destroyed here
  auto ex = component->scope().executor();
  std::make_shared<Retired>(ex, std::move(component))->wait();
}

void Component::invalidate() {
  KORVANE_DCHECK_ON_SEQUENCE(sequence_);
  if (context_) context_->invalidate();
}

runtime::Scope& Component::scope() {
  KORVANE_DCHECK_ON_SEQUENCE(sequence_);
  if (!scope_) throw std::logic_error("component is not attached to a view");
  return *scope_;
}

void Component::spawn(runtime::Task<void> task) {
  scope().spawn(std::move(task));
}

Router& Component::router() {
  KORVANE_DCHECK_ON_SEQUENCE(sequence_);
  Router* r = context_ ? context_->router() : nullptr;
  if (!r) throw std::logic_error("the view has no router");
  return *r;
}

void Component::window_command(WindowCommand command) {
  KORVANE_DCHECK_ON_SEQUENCE(sequence_);
  if (context_) context_->window_command(command);
}

}  // namespace ui
