#pragma once
// A client signed in through the simulator whose push connection runs against a real broker of
// the test's own: the start of the reconnect tests (the watchdog's and the system events') and
// of the reconnect benchmark.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "api/client.hpp"
#include "push/client.hpp"
#include "services/services.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"

namespace tasks_test {

struct SignedInPush {
  explicit SignedInPush(test_support::MosquittoOptions broker_options = {{{"publisher", "pw"}}, {}})
      : broker(test_support::Mosquitto::start(std::move(broker_options))) {}

  std::unique_ptr<test_support::Mosquitto> broker;
  test_support::DevService svc;
  test_support::TempFolder folder;
  std::shared_ptr<api::SessionManager> store =
      std::make_shared<api::SessionManager>(folder.path() / "session.json");
  // The push client this sign-in connects (its client is never destroyed, like the client's).
  push::LazyMqttClient push_client;
  std::unique_ptr<api::ApiClient> client;
  std::string device_id;
  push::MqttClient* mqtt = nullptr;

  // Signs in and waits for the connection that sign-in starts by itself (two seconds later).
  ::testing::AssertionResult sign_in() {
    if (!broker) return ::testing::AssertionFailure() << "no broker";
    svc.admin_post("/admin/mqtt", {{"port", broker->port()}, {"host", "127.0.0.1"}});
    // The broker must know the device before that connect, however slow the machine: a first
    // sign-in that connects nothing learns the credentials (the service keeps a device's token,
    // and the store keeps the device id).
    {
      api::ApiClient first({svc.base_url(), store, test_support::offline_client_deps()});
      auto login = runtime::block_on(first.login("demo", "demo", true));
      auto info = store->get_mqtt_info();
      if (!(login && login->success && info))
        return ::testing::AssertionFailure() << "first sign-in failed";
      if (!broker->set_user(info->device_id, info->token))
        return ::testing::AssertionFailure() << "cannot add the device to the broker";
    }
    auto seams = test_support::offline_client_deps();
    seams.mqtt_created = [this] { return push_client.get() != nullptr; };
    seams.mqtt_disconnect = [this]() -> runtime::Task<void> {
      if (auto* c = push_client.get()) c->disconnect();
      co_return;
    };
    seams.reconnect_mqtt = [this](api::ApiClient& c) {
      return services::reconnect_push(c, push_client);
    };
    client =
        std::make_unique<api::ApiClient>(api::ApiClient::Options{svc.base_url(), store, seams});
    auto login = runtime::block_on(client->login("demo", "demo", true));
    if (!(login && login->success && login->mqtt))
      return ::testing::AssertionFailure() << "sign-in failed";
    auto info = store->get_mqtt_info();
    if (!info) return ::testing::AssertionFailure() << "no broker credentials";
    device_id = info->device_id;
    if (!test_support::eventually(
            [this] { return push_client.get() && push_client.get()->connected(); },
            std::chrono::seconds(20)))
      return ::testing::AssertionFailure() << "not connected:\n" << broker->log();
    mqtt = push_client.get();
    return ::testing::AssertionSuccess();
  }

  std::string push_topic() const { return "device/" + device_id + "/push"; }

  ~SignedInPush() {
    if (mqtt) mqtt->disconnect();
  }
};

}  // namespace tasks_test
