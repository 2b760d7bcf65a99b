#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/runtime.hpp"
#include "support/ui_testing.hpp"
#include "ui/router.hpp"

namespace {

using ui::testing::Harness;

struct Record {
  int alive = 0;
  int mounted = 0;
  int cancelled = 0;
  std::vector<std::string> made;
};

// A page that starts a long task in its scope when mounted.
class Page : public ui::Component {
 public:
  Page(std::string name, std::shared_ptr<Record> rec) : name_(std::move(name)), rec_(rec) {
    ++rec_->alive;
    rec_->made.push_back(name_);
  }
  ~Page() override { --rec_->alive; }
  void mounted() override {
    ++rec_->mounted;
    // Parameters, not captures: the coroutine frame keeps its parameters alive.
    auto task = [](std::shared_ptr<Record> rec) -> runtime::Task<void> {
      try {
        co_await runtime::sleep_for(std::chrono::hours(1));
      } catch (const boost::system::system_error&) {
        ++rec->cancelled;
      }
    };
    spawn(task(rec_));
  }
  ui::Node render() override {
    if (name_ == "/redirect") router().replace("/login");
    return ui::div().id("page").text(name_).add(
        ui::button().id("go").on("click", [this] { router().push("/other"); }));
  }

 private:
  std::string name_;
  std::shared_ptr<Record> rec_;
};

class Root : public ui::Component {
 public:
  explicit Root(std::shared_ptr<Record> rec, std::string start = "/")
      : router_(
            *this,
            [rec](const std::string& path) -> std::unique_ptr<ui::Component> {
              if (path == "/nowhere") return nullptr;
              return std::make_unique<Page>(path, rec);
            },
            std::move(start)) {}
  ui::Node render() override {
    return ui::div().add(ui::div().id("bar").text("bar"), ui::main().add(router_.render()));
  }
  ui::Router router_;
};

struct RouterTest : ::testing::Test {
  std::shared_ptr<Record> rec = std::make_shared<Record>();
  Harness h{std::make_unique<Root>(rec), ui::ViewOptions{std::chrono::milliseconds(0)}};
  ui::Router& router() { return h.root<Root>().router_; }
};

TEST_F(RouterTest, StartsAtRootAndMountsThePage) {
  h.run_until_idle();
  EXPECT_EQ(router().current_path(), "/");
  EXPECT_EQ(h.by_id("page")->inner_text(), "/");
  EXPECT_EQ(rec->mounted, 1);
  EXPECT_EQ(rec->alive, 1);
}

TEST_F(RouterTest, PushAddsAnEntryAndLeavingCancelsThePageTasks) {
  h.run_until_idle();
  h.click(h.by_id("go"));  // the page asks to leave from its own handler
  h.run_until_idle();
  EXPECT_EQ(router().current_path(), "/other");
  EXPECT_EQ(router().history(), (std::vector<std::string>{"/", "/other"}));
  EXPECT_EQ(h.by_id("page")->inner_text(), "/other");
  EXPECT_TRUE(h.run_until([&] { return rec->alive == 1; }));
  EXPECT_EQ(rec->cancelled, 1);  // the task of "/" ended with its page
  EXPECT_EQ(rec->mounted, 2);
  EXPECT_TRUE(router().back());
  h.run_until_idle();
  EXPECT_EQ(h.by_id("page")->inner_text(), "/");
  EXPECT_TRUE(h.run_until([&] { return rec->alive == 1; }));
  EXPECT_EQ(rec->cancelled, 2);
  EXPECT_FALSE(router().back());
}

TEST_F(RouterTest, ReplaceKeepsTheHistoryLength) {
  router().push("/a");
  router().replace("/b");
  h.run_until_idle();
  EXPECT_EQ(router().history(), (std::vector<std::string>{"/", "/b"}));
  EXPECT_EQ(h.by_id("page")->inner_text(), "/b");
  // "/a" was never shown: navigation is applied at the next render.
  EXPECT_EQ(rec->made, (std::vector<std::string>{"/", "/b"}));
}

TEST_F(RouterTest, NavigationDuringRenderIsAppliedAfterIt) {
  router().push("/redirect");
  h.run_until_idle();
  EXPECT_EQ(router().current_path(), "/login");
  EXPECT_EQ(h.by_id("page")->inner_text(), "/login");
  EXPECT_EQ(router().history(), (std::vector<std::string>{"/", "/login"}));
}

TEST(RouterStart, APageThatRedirectsAtOnceIsSettledBeforeTheFirstBody) {
  auto rec = std::make_shared<Record>();
  Harness h(std::make_unique<Root>(rec, "/redirect"),
            ui::ViewOptions{std::chrono::milliseconds(0)});
  // The window opens on the page the user lands on: no flash of the one it left.
  ASSERT_EQ(h.surface().bodies.size(), 1u);
  EXPECT_NE(h.surface().bodies[0].find(">/login<"), std::string::npos);
  EXPECT_EQ(h.surface().bodies[0].find("/redirect"), std::string::npos);
  h.run_until_idle();
  EXPECT_EQ(h.surface().bodies.size(), 1u);
  EXPECT_EQ(rec->mounted, 1);
  EXPECT_EQ(h.root<Root>().router_.history(), (std::vector<std::string>{"/login"}));
}

TEST_F(RouterTest, UnknownPathShowsAnEmptyContentArea) {
  router().push("/nowhere");
  h.run_until_idle();
  EXPECT_EQ(h.by_id("page"), nullptr);
  EXPECT_NE(h.by_id("bar"), nullptr);
  EXPECT_TRUE(h.run_until([&] { return rec->alive == 0; }));
}

TEST_F(RouterTest, SamePathKeepsThePage) {
  router().push("/");
  h.run_until_idle();
  EXPECT_EQ(rec->made.size(), 1u);
  EXPECT_EQ(router().history().size(), 2u);
}

// A page whose task is waiting on the blocking pool when the router leaves it.
class BlockingPage : public ui::Component {
 public:
  BlockingPage(std::shared_ptr<Record> rec) : rec_(std::move(rec)) { ++rec_->alive; }
  ~BlockingPage() override { --rec_->alive; }
  void mounted() override { spawn(load()); }
  ui::Node render() override { return ui::div().id("page").text(*text_); }

 private:
  runtime::Task<void> load() {
    auto text = co_await runtime::run_blocking([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return std::string("loaded");
    });
    // Runs even though the page was left meanwhile: the page must still exist here.
    ++rec_->mounted;
    text_.set(text);
    co_await runtime::sleep_for(std::chrono::hours(1));
  }
  std::shared_ptr<Record> rec_;
  ui::State<std::string> text_{*this, "loading"};
};

TEST(RouterScope, LeftPageLivesUntilItsBlockingWorkIsOver) {
  auto rec = std::make_shared<Record>();
  struct Root : ui::Component {
    explicit Root(std::shared_ptr<Record> rec)
        : router(*this, [rec](const std::string& path) -> std::unique_ptr<ui::Component> {
            if (path == "/") return std::make_unique<BlockingPage>(rec);
            return nullptr;
          }) {}
    ui::Node render() override { return router.render(); }
    ui::Router router;
  };
  Harness h(std::make_unique<Root>(rec), ui::ViewOptions{std::chrono::milliseconds(0)});
  h.poll();  // mounted: the load is now on the blocking pool
  h.root<Root>().router.push("/gone");
  h.run_until_idle();
  EXPECT_EQ(h.by_id("page"), nullptr);
  EXPECT_TRUE(h.run_until([&] { return rec->alive == 0; }));
  EXPECT_EQ(rec->mounted, 1);  // the code after the blocking call ran on a live page
  EXPECT_EQ(rec->alive, 0);    // and the page went away after
  EXPECT_EQ(h.by_id("page"), nullptr);
}

TEST(RouterScope, ClosingTheViewCancelsEveryPageTask) {
  auto rec = std::make_shared<Record>();
  {
    Harness h(std::make_unique<Root>(rec));
    h.run_until_idle();
    EXPECT_EQ(rec->alive, 1);
  }
  EXPECT_EQ(rec->alive, 0);
  EXPECT_EQ(rec->cancelled, 1);
}

}  // namespace
