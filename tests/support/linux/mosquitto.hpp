#pragma once
// A real mosquitto broker for one test: own configuration and password file in a temporary
// folder, listening on a free loopback port, stopped by its pid.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mosquitto/broker.hpp"

namespace test_support {

using mosquitto_broker::free_loopback_port;
using mosquitto_broker::port_accepts;
using mosquitto_broker::run_program;

struct MosquittoOptions {
  std::map<std::string, std::string> users;  // user name -> password
  std::vector<std::string> extra_config;     // further configuration lines
};

// The shared starter (tools/mosquitto) for one test: logs connections to a file the test can
// read, and fails the current test when the broker cannot start.
class Mosquitto {
 public:
  // Starts the broker and waits until it accepts connections. Fails the current test (and
  // returns nullptr) when it cannot.
  static std::unique_ptr<Mosquitto> start(MosquittoOptions options = {});

  uint16_t port() const { return broker_->port(); }
  pid_t pid() const { return broker_->pid(); }
  bool running() const { return broker_->running(); }
  // Stops it (SIGTERM, then waits for the process).
  void stop() { broker_->stop(); }
  // Starts it again on the same port with the same configuration.
  bool restart() { return broker_->restart(); }
  // Adds or changes a user and makes the running broker reload its password file; returns once
  // the broker has begun the reload, so a connection made afterwards meets the new password.
  bool set_user(const std::string& user, const std::string& password);
  // Waits until the client `client_id` has been subscribed to `topic` `times` times in all (once
  // per connection): a message published afterwards reaches it. The broker handles a
  // subscription before anything a later publisher sends, so its log line is the sign.
  bool wait_subscribed(const std::string& client_id, const std::string& topic,
                       size_t times = 1) const;
  // The broker's log so far (for failure messages).
  std::string log() const { return broker_->log(); }
  const std::filesystem::path& folder() const { return broker_->folder(); }

 private:
  explicit Mosquitto(std::unique_ptr<mosquitto_broker::Broker> b) : broker_(std::move(b)) {}
  std::unique_ptr<mosquitto_broker::Broker> broker_;
};

// Publishes each line of `lines` as one message with mosquitto_pub (QoS 1).
bool publish_lines(const Mosquitto& broker, const std::string& user, const std::string& password,
                   const std::string& topic, const std::vector<std::string>& lines);

}  // namespace test_support
