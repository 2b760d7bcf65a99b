#pragma once
// A root for page tests: a router whose factory the test gives, plus a marker page for any path
// the test does not care about.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/ui_testing.hpp"
#include "ui/router.hpp"

namespace views_test {

class MarkerPage : public ui::Component {
 public:
  explicit MarkerPage(std::string path) : path_(std::move(path)) {}
  ui::Node render() override { return ui::div().id("marker").attr("data-path", path_).text(path_); }

 private:
  std::string path_;
};

class Root : public ui::Component {
 public:
  using Make = std::function<std::unique_ptr<ui::Component>(const std::string& path)>;
  Root(Make make, std::string start)
      : router_(
            *this,
            [make = std::move(make)](const std::string& path) -> std::unique_ptr<ui::Component> {
              if (auto page = make(path)) return page;
              return std::make_unique<MarkerPage>(path);
            },
            std::move(start)) {}
  ui::Node render() override { return ui::div().id("root").add(router_.render()); }
  ui::Router router_;
};

// Holds work on the blocking pool until the test opens it, so a busy state can be looked at.
class Gate {
 public:
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Takes a finished harness out of the test without destroying its loop: work that has just come
// back from the blocking pool may still release its hold on that loop from a pool thread a moment
// later, which must not find the loop gone. Kept until the process ends.
inline void keep(std::unique_ptr<ui::testing::Harness> h) {
  static auto* kept = new std::vector<std::unique_ptr<ui::testing::Harness>>();
  if (h) kept->push_back(std::move(h));
}

inline ui::Router& router_of(ui::testing::Harness& h) {
  return h.root<Root>().router_;
}

// Drives the harness until `done()` holds (checked after each render), or `limit` passes:
// for pages waiting on work outside the loop (blocking pool, loopback requests).
template <class Pred>
bool run_until(ui::testing::Harness& h, Pred done,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    h.run_until_idle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    h.context().restart();
    h.context().run_one_for(std::chrono::milliseconds(10));
  }
}

}  // namespace views_test
