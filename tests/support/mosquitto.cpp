#include "support/mosquitto.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace test_support {
namespace fs = std::filesystem;

std::unique_ptr<Mosquitto> Mosquitto::start(MosquittoOptions options) {
  mosquitto_broker::BrokerOptions o;
  o.users = std::move(options.users);
  o.extra_config = std::move(options.extra_config);
  auto b = mosquitto_broker::Broker::start(std::move(o));
  if (!b) {
    ADD_FAILURE() << b.error();
    return nullptr;
  }
  return std::unique_ptr<Mosquitto>(new Mosquitto(std::move(*b)));
}

bool Mosquitto::set_user(const std::string& user, const std::string& password) {
  if (!broker_->set_user(user, password)) return false;
  // The broker re-reads its password file a moment after the signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}

bool publish_lines(const Mosquitto& broker, const std::string& user, const std::string& password,
                   const std::string& topic, const std::vector<std::string>& lines) {
  auto file = broker.folder() / ("publish-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(file, std::ios::binary);
    for (const auto& l : lines) out << l << "\n";
  }
  std::string output;
  int rc = run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                        "-u", user, "-P", password, "-t", topic, "-q", "1", "-l"},
                       &output, &file);
  fs::remove(file);
  if (rc != 0) ADD_FAILURE() << "mosquitto_pub failed: " << output;
  return rc == 0;
}

}  // namespace test_support
