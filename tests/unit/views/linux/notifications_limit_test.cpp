// The notification centre against a service that ignores the list's limit: the page keeps the
// number it asked for, and the log says the service sent more.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/linux/page_services.hpp"
#include "support/temp_folder.hpp"
#include "unit/views/test_root.hpp"
#include "util/log.hpp"
#include "views/notifications.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(NotificationsLimit, KeepsTheNumberAskedForAndSaysSoInTheLog) {
  test_support::TempFolder logs;
  util::log::init(logs.path());
  std::shared_ptr<void> quiet(nullptr, [](void*) { util::log::init(std::filesystem::path()); });

  // Answers every list request with 250 entries, whatever the limit says.
  httplib::Server server;
  server.Get("/api/notifications", [](const httplib::Request&, httplib::Response& res) {
    json list = json::array();
    for (int i = 0; i < 250; ++i)
      list.push_back({{"notification_id", "n-" + std::to_string(i)},
                      {"title", "標題"},
                      {"content", "內容"},
                      {"notification_type", "info"},
                      {"created_at", "2024-05-01T09:30:15Z"},
                      {"is_read", true}});
    res.set_content(json{{"notifications", list}}.dump(), "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&server] { server.listen_after_bind(); });
  // Stopped however the test ends.
  std::shared_ptr<void> stop(nullptr, [&](void*) {
    server.stop();
    serving.join();
  });

  test_support::PageServices s("http://127.0.0.1:" + std::to_string(port));
  s.sign_in();
  s.events.get_or_init();
  auto make = [&s](const std::string& path) -> std::unique_ptr<ui::Component> {
    if (path == "/notifications")
      return std::make_unique<views::notifications::Notifications>(s.services);
    return nullptr;
  };
  auto h = std::make_unique<ui::testing::Harness>(
      std::make_unique<views_test::Root>(make, "/notifications"),
      ui::ViewOptions{std::chrono::milliseconds(0)});
  // Its loop is kept to the end of the process, as every page test keeps it.
  std::shared_ptr<void> kept(nullptr, [&](void*) { views_test::keep(std::move(h)); });
  auto rows = [&] {
    return ui::testing::find_all(h->tree(), [](const ui::Node& n) {
      return n.attr_value("data-notification-id") != nullptr;
    });
  };
  EXPECT_TRUE(views_test::run_until(*h, [&] { return !rows().empty(); }));
  const auto shown = rows();
  ASSERT_EQ(shown.size(), 100u);
  EXPECT_EQ(*shown.front()->attr_value("data-notification-id"), "n-0");
  EXPECT_EQ(*shown.back()->attr_value("data-notification-id"), "n-99");

  util::log::flush();
  std::ifstream file(logs.path() / "korvane-client.log");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("the service sent 250 entries for a limit of 100"), std::string::npos)
      << text.str();
}

}  // namespace
