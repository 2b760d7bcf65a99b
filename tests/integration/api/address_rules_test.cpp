// The service client under the address rules, against the simulator: an address it refuses
// signs a stored session out and sends nothing; a redirect never carries a sign-in to another
// origin.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "api/client.hpp"
#include "http/url_check.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/posix/loopback_server.hpp"
#include "support/temp_folder.hpp"

namespace api {
namespace {

using test_support::DevService;

class AddressRules : public ::testing::Test {
 protected:
  AddressRules() {
    store = std::make_shared<SessionManager>(folder.path() / "session.json");
    seams.mqtt_created = [] { return true; };
    seams.mqtt_disconnect = [this]() -> runtime::Task<void> {
      ++disconnects;
      co_return;
    };
  }
  ApiClient client(const std::string& base) { return ApiClient({base, store, seams}); }
  template <class T>
  static T run(runtime::Task<T> task) {
    return runtime::block_on(std::move(task));
  }

  DevService svc;
  test_support::TempFolder folder;
  std::shared_ptr<SessionManager> store;
  ClientDeps seams = test_support::offline_client_deps();
  std::atomic<int> disconnects{0};
};

// "service.localhost" and "127.0.0.1.localhost" reach the simulator (libcurl answers every
// *.localhost name with loopback), but they are names: only loopback addresses may be spoken to
// without TLS. (Names under localhost keep even a faulty client's requests on this computer.)
TEST_F(AddressRules, ARefusedServiceAddressSignsAStoredSessionOut) {
  {
    auto loopback = client(svc.base_url());
    auto login = run(loopback.login("demo", "demo", false));
    ASSERT_TRUE(login && login->success);
  }
  ASSERT_TRUE(store->has_valid_session());
  const std::string device_id = store->get_or_create_device_id();
  svc.admin_delete("/admin/requests");

  for (const std::string& base : {"http://service.localhost:" + std::to_string(svc.port()),
                                  "http://127.0.0.1.localhost:" + std::to_string(svc.port())}) {
    auto refused = client(base);
    EXPECT_FALSE(run(refused.verify_session())) << base;
    EXPECT_FALSE(store->has_valid_session()) << base;
    EXPECT_FALSE(store->get_mqtt_info()) << base;
    EXPECT_EQ(store->get_or_create_device_id(), device_id);

    // Signing in again under it fails with the refusal's own text.
    auto login = run(refused.login("demo", "demo", true));
    ASSERT_FALSE(login) << base;
    EXPECT_EQ(login.error().to_string(), "網路錯誤: " + *http::base_url_refusal(base));
    EXPECT_FALSE(store->has_valid_session()) << base;
  }
  EXPECT_EQ(disconnects.load(), 1);  // the second address found nobody signed in
  EXPECT_TRUE(svc.requests().empty()) << svc.requests().dump();
}

TEST_F(AddressRules, ASignInRedirectedToAnotherPortIsNotFollowed) {
  // Another service on loopback that writes down whatever reaches it.
  std::mutex mu;
  std::vector<std::string> reached;
  test_support::LoopbackServer other([&](httplib::Server& s) {
    s.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      reached.push_back(req.method + " " + req.path + " " + req.body);
      res.set_content(R"({"success": true})", "application/json");
      return httplib::Server::HandlerResponse::Handled;
    });
  });
  auto c = client(svc.base_url());
  for (int status : {301, 302, 303, 307, 308}) {
    svc.set_reply("POST", "/login", status, "", "text/plain", {{"Location", other.url("/login")}});
    auto login = run(c.login("demo", "a-password", true));
    ASSERT_FALSE(login) << status;
    EXPECT_EQ(login.error().to_string(), std::string("網路錯誤: ") + http::CROSS_ORIGIN_REDIRECT)
        << status;
    EXPECT_FALSE(store->has_valid_session()) << status;
  }
  std::lock_guard lock(mu);
  EXPECT_TRUE(reached.empty()) << reached.front();
}

}  // namespace
}  // namespace api
