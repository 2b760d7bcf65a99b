#include "app/platform_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tray.hpp"

namespace {

struct Recorder {
  std::vector<std::string> calls;
  app::PlatformActions actions() {
    return {[this] { calls.push_back("policy"); }, [this] { calls.push_back("show"); },
            [this] { calls.push_back("exit"); }};
  }
};

void set_flags(bool open, bool check, bool exit) {
  app::SHOULD_OPEN_WINDOW.store(open);
  app::SHOULD_CHECK_UPDATE.store(check);
  app::SHOULD_EXIT.store(exit);
}

TEST(PlatformEvent, ActsOnTheTrayFlagsInOrder) {
  struct Case {
    bool open, check, exit;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {false, false, false, {"policy"}},
      {true, false, false, {"policy", "show"}},
      {false, true, false, {"policy", "show"}},
      {true, true, false, {"policy", "show", "show"}},
      // Exit wins over everything and leaves the other requests alone.
      {true, true, true, {"policy", "exit"}},
      {false, false, true, {"policy", "exit"}},
  };
  for (const auto& c : cases) {
    set_flags(c.open, c.check, c.exit);
    Recorder r;
    app::handle_platform_event(r.actions());
    EXPECT_EQ(r.calls, c.expected) << c.open << c.check << c.exit;
  }
  set_flags(false, false, false);
}

TEST(PlatformEvent, OpenRequestsCollapseIntoOneAction) {
  set_flags(false, false, false);
  app::handle_menu_event("open_window");
  app::handle_menu_event("open_window");
  app::handle_menu_event("open_window");
  Recorder r;
  app::handle_platform_event(r.actions());
  app::handle_platform_event(r.actions());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"policy", "show", "policy"}));
  EXPECT_FALSE(app::SHOULD_OPEN_WINDOW.load());
}

TEST(PlatformEvent, ExitIsNeverCleared) {
  set_flags(false, false, true);
  Recorder r;
  app::handle_platform_event(r.actions());
  app::handle_platform_event(r.actions());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"policy", "exit", "policy", "exit"}));
  EXPECT_TRUE(app::SHOULD_EXIT.load());
  set_flags(false, false, false);
}

}  // namespace
