#pragma once
// Page routing over path strings (the app's route table maps its routes to paths and back).
// The router keeps a history of paths and the one page shown: a page is created when the router
// arrives at its path and destroyed when it leaves, which cancels the tasks of its scope.
//
// Navigation is applied at the next render, never inside the caller: a page may ask to leave
// while it renders or from one of its own handlers without being destroyed under its feet.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/component.hpp"

namespace ui {

class Router {
 public:
  // Makes the page for a path; nullptr for a path the app does not know (an empty content area
  // is shown then).
  using Factory = std::function<std::unique_ptr<Component>(const std::string& path)>;

  // `owner` is the component that renders the router (the root); its view gets this router.
  Router(Component& owner, Factory factory, std::string start_path = "/");
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Goes to `path` with a new history entry.
  void push(std::string path);
  // Goes to `path` in place of the current entry.
  void replace(std::string path);
  // Goes back one entry; false when there is none.
  bool back();

  // The path the router is at (including a navigation not yet rendered).
  const std::string& current_path() const { return history_.back(); }
  const std::vector<std::string>& history() const { return history_; }
  // The page shown by the last render, or nullptr.
  Component* page() const { return page_.get(); }
  const std::string& page_path() const { return page_path_; }

  // Applies a pending navigation and renders the current page.
  Node render();

 private:
  void changed();

  Component& owner_;
  Factory factory_;
  std::vector<std::string> history_;
  std::unique_ptr<Component> page_;
  std::string page_path_;
  bool page_made_ = false;
  bool page_mounted_ = false;
};

}  // namespace ui
