#pragma once
// For page tasks resuming after a wait: true when the page has been destroyed or has left the
// view, so the task must not touch its state or the router any more. `alive` is checked first:
// once it has expired `page` is not looked at.
#include <memory>

#include "ui/component.hpp"

namespace views {

inline bool gone(const std::weak_ptr<void>& alive, const ui::Component* page) {
  return alive.expired() || !page->attached();
}

}  // namespace views
